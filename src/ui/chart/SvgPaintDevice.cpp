/*
 * Turns QPainter calls into the text of an SVG document. The device hands its one engine to the
 * painter; begin() writes the header, the draw calls append elements to the same buffer, and end()
 * closes the root element, so the text is complete only after that. Pen, brush, transform and font
 * arrive through updateState() and are kept for the draw calls that follow. Shapes are mapped to
 * device coordinates before emitPath() writes them, so no SVG transform is needed.
 */
#include "SvgPaintDevice.h"

#include <QBuffer>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPixmap>
#include <QTextItem>

namespace {

// Fixed notation with two decimals and a point, whatever the locale: 12.3456 becomes 12.35. An
// exponent cannot appear.
QByteArray number(qreal v) {
    return QByteArray::number(v, 'f', 2);
}

// The #rrggbb form leaves out alpha, so emitPath() writes opacity as a separate attribute.
QByteArray colour(const QColor& c) {
    return c.name(QColor::HexRgb).toLatin1();
}

QByteArray escaped(const QString& text) {
    return text.toHtmlEscaped().toUtf8();
}

} // namespace

class SvgPaintEngine : public QPaintEngine {
public:
    explicit SvgPaintEngine(QSize size) : QPaintEngine(AllFeatures), m_size(size) {}

    bool begin(QPaintDevice*) override {
        // Assigning rather than appending drops the previous drawing when a second painter begins
        // on the same device. The viewBox equals the size, so one user unit is one device pixel.
        m_out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/"
                "svg\" width=\"" +
                QByteArray::number(m_size.width()) + "\" height=\"" +
                QByteArray::number(m_size.height()) + "\" viewBox=\"0 0 " +
                QByteArray::number(m_size.width()) + ' ' + QByteArray::number(m_size.height()) +
                "\">\n";
        return true;
    }
    bool end() override {
        m_out += "</svg>\n";
        return true;
    }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& state) override {
        const DirtyFlags flags = state.state();
        if (flags & DirtyPen)
            m_pen = state.pen();
        if (flags & DirtyBrush)
            m_brush = state.brush();
        if (flags & DirtyTransform)
            m_transform = state.transform();
        if (flags & DirtyFont)
            m_font = state.font();
    }

    void drawPath(const QPainterPath& path) override { emitPath(m_transform.map(path), true); }

    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        QPainterPath path;
        path.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
        if (mode != PolylineMode)
            path.closeSubpath();
        emitPath(m_transform.map(path), mode != PolylineMode);
    }

    void drawLines(const QLineF* lines, int count) override {
        QPainterPath path;
        // Each line starts with its own move, so separate lines share one path element without
        // being joined.
        for (int i = 0; i < count; ++i) {
            path.moveTo(lines[i].p1());
            path.lineTo(lines[i].p2());
        }
        emitPath(m_transform.map(path), false);
    }

    void drawRects(const QRectF* rects, int count) override {
        QPainterPath path;
        for (int i = 0; i < count; ++i)
            path.addRect(rects[i]);
        emitPath(m_transform.map(path), true);
    }

    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        const QPointF at = m_transform.map(p);
        const QFont font = item.font();
        // pixelSize() is -1 for a font set in points; its size is then converted at the 96 dpi
        // that metric() reports: 9 pt gives 9 * 96 / 72 = 12 px. Text takes the colour of the pen,
        // as in QPainter.
        m_out += "<text x=\"" + number(at.x()) + "\" y=\"" + number(at.y()) + "\" font-family=\"" +
                 escaped(font.family()) + ", sans-serif\" font-size=\"" +
                 number(font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96 / 72) +
                 "px\"" + (font.bold() ? " font-weight=\"bold\"" : "") + " fill=\"" +
                 colour(m_pen.color()) + "\" xml:space=\"preserve\">" + escaped(item.text()) +
                 "</text>\n";
    }

    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        pm.copy(sr.toRect()).save(&buffer, "PNG");
        const QRectF at = m_transform.mapRect(r);
        m_out += "<image x=\"" + number(at.x()) + "\" y=\"" + number(at.y()) + "\" width=\"" +
                 number(at.width()) + "\" height=\"" + number(at.height()) +
                 "\" href=\"data:image/png;base64," + png.toBase64() + "\"/>\n";
    }

    QByteArray document() const { return m_out; }

private:
    void emitPath(const QPainterPath& path, bool fill) {
        QByteArray d;
        // A curve is stored as three elements, and only the first is a CurveTo; the other two get
        // no letter, so their points follow the same C, as SVG expects. A line from (0, 0) to (10,
        // 5) gives M0.00 0.00 L10.00 5.00.
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            if (e.isMoveTo())
                d += 'M';
            else if (e.isLineTo())
                d += 'L';
            else if (e.isCurveTo())
                d += 'C';
            d += number(e.x) + ' ' + number(e.y) + ' ';
        }
        const bool filled = fill && m_brush.style() != Qt::NoBrush;
        QByteArray attrs = " fill=\"" + (filled ? colour(m_brush.color()) : "none") + '"';
        if (filled && m_brush.color().alpha() < 255)
            attrs += " fill-opacity=\"" + number(m_brush.color().alphaF()) + '"';
        if (m_pen.style() != Qt::NoPen) {
            // Width 0 is Qt's cosmetic pen, drawn one pixel wide; SVG draws no stroke at 0, so 1
            // is written instead.
            attrs += " stroke=\"" + colour(m_pen.color()) + "\" stroke-width=\"" +
                     number(m_pen.widthF() > 0 ? m_pen.widthF() : 1) + '"';
            if (m_pen.color().alpha() < 255)
                attrs += " stroke-opacity=\"" + number(m_pen.color().alphaF()) + '"';
            if (m_pen.style() == Qt::DashLine || m_pen.style() == Qt::DotLine)
                attrs += m_pen.style() == Qt::DashLine ? " stroke-dasharray=\"4 3\""
                                                       : " stroke-dasharray=\"1 2\"";
        }
        m_out += "<path d=\"" + d.trimmed() + '"' + attrs + "/>\n";
    }

    QSize m_size;
    QByteArray m_out;
    QPen m_pen;
    QBrush m_brush;
    QTransform m_transform;
    QFont m_font;
};

SvgPaintDevice::SvgPaintDevice(QSize size)
    : m_size(size), m_engine(std::make_unique<SvgPaintEngine>(size)) {}

// Defined here because unique_ptr needs the complete SvgPaintEngine to delete it, and the header
// only declares that class.
SvgPaintDevice::~SvgPaintDevice() = default;

QPaintEngine* SvgPaintDevice::paintEngine() const {
    return m_engine.get();
}

QByteArray SvgPaintDevice::svg() const {
    return m_engine->document();
}

int SvgPaintDevice::metric(PaintDeviceMetric metric) const {
    switch (metric) {
    case PdmWidth:
        return m_size.width();
    case PdmHeight:
        return m_size.height();
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return 96;
    case PdmWidthMM:
        // 25.4 mm per inch at 96 dpi, in whole numbers: 960 px give 254 mm, and 100 px give 26
        // because the division truncates.
        return m_size.width() * 254 / 960;
    case PdmHeightMM:
        return m_size.height() * 254 / 960;
    case PdmDepth:
        return 32;
    case PdmNumColors:
        return INT_MAX;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        return int(devicePixelRatioFScale());
    }
    return 0;
}
