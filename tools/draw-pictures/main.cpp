// Draws the program icon, the logo of the main window and the formula picture of the
// calibration dialog as PNG files. The pictures are committed; this tool is run by hand.

#include "Appearance.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cstdio>

namespace {

const QColor deepBlue(0x1a, 0x4a, 0x80);
const QColor lightBlue(0x3a, 0x7b, 0xc8);
const QColor boltYellow(0xff, 0xc8, 0x1e);

QImage blankImage(int width, int height, const QColor& fill = Qt::transparent) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

// A lightning bolt, the load being switched, in a 100 x 100 box at the origin.
QPainterPath boltPath() {
    QPainterPath bolt;
    bolt.moveTo(58, 0);
    bolt.lineTo(18, 56);
    bolt.lineTo(46, 56);
    bolt.lineTo(38, 100);
    bolt.lineTo(82, 40);
    bolt.lineTo(54, 40);
    bolt.closeSubpath();
    return bolt;
}

// An open circle with an arrowhead at its end: the wake/sleep cycle.
void drawCycle(QPainter& p, const QPointF& centre, qreal radius, qreal penWidth,
               const QColor& colour) {
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // The gap sits at the top right; the arc runs counter-clockwise from 60 degrees to 390.
    constexpr qreal startDeg = 70;
    constexpr qreal spanDeg = 290;
    p.setPen(QPen(colour, penWidth, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(box, qRound(startDeg * 16), qRound(spanDeg * 16));

    // Arrowhead at the end of the arc, pointing along the direction of travel.
    const qreal endRad = qDegreesToRadians(startDeg + spanDeg);
    const QPointF tip(centre.x() + radius * std::cos(endRad),
                      centre.y() - radius * std::sin(endRad));
    const QPointF tangent(-std::sin(endRad), -std::cos(endRad)); // counter-clockwise on screen
    const QPointF normal(std::cos(endRad), -std::sin(endRad));
    const qreal head = penWidth * 1.7;
    QPainterPath arrow;
    arrow.moveTo(tip + tangent * head * 1.1);
    arrow.lineTo(tip + normal * head);
    arrow.lineTo(tip - normal * head);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(arrow);
}

// The program icon: a module with a terminal strip on top, a load bolt and the cycle arrow.
QImage drawIcon(int size) {
    QImage image = blankImage(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);
    const bool tiny = size < 32;

    // Terminal strip: screw terminals the load is wired to.
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), tiny ? 12 : 5));
    p.setBrush(QColor(0x9a, 0xa3, 0xab));
    const int terminals = tiny ? 2 : 3;
    const qreal pitch = 168.0 / terminals;
    for (int i = 0; i < terminals; ++i) {
        const QRectF terminal(44 + i * pitch + pitch * 0.15, 14, pitch * 0.7, 52);
        p.drawRoundedRect(terminal, 8, 8);
    }

    QLinearGradient body(0, 48, 0, 244);
    body.setColorAt(0, lightBlue);
    body.setColorAt(1, deepBlue);
    p.setPen(QPen(QColor(0x10, 0x30, 0x58), tiny ? 12 : 6));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(16, 52, 224, 192), 30, 30);

    if (!tiny)
        drawCycle(p, QPointF(128, 148), 66, 16, Qt::white);

    p.save();
    const qreal boltScale = tiny ? 1.5 : 0.9;
    p.translate(128 - 50 * boltScale, 148 - 50 * boltScale);
    p.scale(boltScale, boltScale);
    p.setPen(
        QPen(QColor(0x80, 0x50, 0x00), tiny ? 6 : 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(boltYellow);
    p.drawPath(boltPath());
    p.restore();
    return image;
}

// The logo of the main window: the cycle with its load over the name, on a blue tile.
QImage drawLogo() {
    QImage image = blankImage(70, 70);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient tile(0, 0, 0, 70);
    tile.setColorAt(0, lightBlue);
    tile.setColorAt(1, deepBlue);
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(1, 1, 68, 68), 10, 10);

    drawCycle(p, QPointF(35, 26), 15, 3.6, Qt::white);
    p.save();
    p.translate(35 - 9, 26 - 9);
    p.scale(0.18, 0.18);
    p.setPen(Qt::NoPen);
    p.setBrush(boltYellow);
    p.drawPath(boltPath());
    p.restore();

    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(17);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 46, 70, 20), Qt::AlignCenter, QStringLiteral("КОРЛ"));
    return image;
}

// One symbol of the formula: an italic letter with a subscript. Returns its width.
qreal drawSymbol(QPainter& p, qreal x, qreal baseline, const QString& letter,
                 const QString& subscript, bool measureOnly = false) {
    QFont letterFont(QStringLiteral("DejaVu Serif"));
    letterFont.setPixelSize(19);
    letterFont.setItalic(true);
    QFont subFont(QStringLiteral("Tahoma"));
    subFont.setPixelSize(12);
    const QFontMetricsF letterMetrics(letterFont);
    const QFontMetricsF subMetrics(subFont);
    const qreal letterWidth = letterMetrics.horizontalAdvance(letter);
    if (!measureOnly) {
        p.setFont(letterFont);
        p.drawText(QPointF(x, baseline), letter);
        p.setFont(subFont);
        p.drawText(QPointF(x + letterWidth, baseline + 4), subscript);
    }
    return letterWidth + subMetrics.horizontalAdvance(subscript);
}

// The correction of the calibration coefficient: K_поп := K_тек * I_этал / I_изм.
QImage drawFormula() {
    QImage image = blankImage(198, 66, Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::black);

    QFont opFont(QStringLiteral("DejaVu Serif"));
    opFont.setPixelSize(17);
    const QFontMetricsF opMetrics(opFont);
    const QString assign = QStringLiteral(" := ");
    const QString times = QStringLiteral(" · ");

    const qreal resultWidth = drawSymbol(p, 0, 0, QStringLiteral("K"), QStringLiteral("поп"), true);
    const qreal kWidth = drawSymbol(p, 0, 0, QStringLiteral("K"), QStringLiteral("тек"), true);
    const qreal iRefWidth = drawSymbol(p, 0, 0, QStringLiteral("I"), QStringLiteral("этал"), true);
    const qreal iMeasWidth = drawSymbol(p, 0, 0, QStringLiteral("I"), QStringLiteral("изм"), true);
    const qreal numeratorWidth = kWidth + opMetrics.horizontalAdvance(times) + iRefWidth;
    const qreal fractionWidth = numeratorWidth + 6;
    const qreal total = resultWidth + opMetrics.horizontalAdvance(assign) + fractionWidth;

    const qreal barY = 32.5;
    const qreal axisBaseline = barY + 6; // puts ":=" and K on the fraction bar's height
    qreal x = std::round((198 - total) / 2);

    x += drawSymbol(p, x, axisBaseline, QStringLiteral("K"), QStringLiteral("поп"));
    p.setFont(opFont);
    p.drawText(QPointF(x, axisBaseline), assign);
    x += opMetrics.horizontalAdvance(assign);

    const qreal fractionLeft = x;
    qreal nx = fractionLeft + (fractionWidth - numeratorWidth) / 2;
    const qreal numeratorBaseline = barY - 8;
    nx += drawSymbol(p, nx, numeratorBaseline, QStringLiteral("K"), QStringLiteral("тек"));
    p.setFont(opFont);
    p.drawText(QPointF(nx, numeratorBaseline), times);
    nx += opMetrics.horizontalAdvance(times);
    drawSymbol(p, nx, numeratorBaseline, QStringLiteral("I"), QStringLiteral("этал"));

    p.setPen(QPen(Qt::black, 1.2));
    p.drawLine(QPointF(fractionLeft, barY), QPointF(fractionLeft + fractionWidth, barY));
    p.setPen(Qt::black);
    drawSymbol(p, fractionLeft + (fractionWidth - iMeasWidth) / 2, barY + 20, QStringLiteral("I"),
               QStringLiteral("изм"));

    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::red, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, 197, 65);
    return image;
}

bool save(const QImage& image, const QDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Drawing needs fonts but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Draws the pictures of the КОРЛ configurator."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("output folder"));
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    const QDir dir(args.isEmpty() ? QStringLiteral(KORL_PICTURES_DIR) : args.first());

    if (!installTahomaIfMissing()) {
        std::fprintf(stderr, "Tahoma is not available; the pictures would use another font\n");
        return 1;
    }
    bool ok = true;
    for (int size : {16, 32, 48, 256})
        ok &= save(drawIcon(size), dir, QStringLiteral("icon-%1.png").arg(size));
    ok &= save(drawLogo(), dir, QStringLiteral("logo.png"));
    ok &= save(drawFormula(), dir, QStringLiteral("formula.png"));
    return ok ? 0 : 1;
}
