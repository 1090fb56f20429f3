/*
 * Paints one figure over the whole widget in the stored brush and pen colours. The setters drop a
 * value that is already set; a new one is stored and a repaint scheduled with update().
 * paintEvent() reads the stored values later, so several changes in a row can share one repaint.
 */
#include "Shape.h"

#include <QPainter>

#include <algorithm>

Shape::Shape(QWidget* parent) : QWidget(parent) {}

void Shape::setKind(Kind kind) {
    if (kind == m_kind)
        return;
    m_kind = kind;
    update();
}

void Shape::setKind(int kind) {
    // Clamping before the cast keeps the result a real enumerator: -1 gives Rectangle and 7 gives
    // Ellipse. The upper bound relies on Ellipse staying last in Kind.
    setKind(static_cast<Kind>(std::clamp(kind, 0, static_cast<int>(Kind::Ellipse))));
}

void Shape::setBrushColor(const QColor& color) {
    if (color == m_brush)
        return;
    m_brush = color;
    update();
}

void Shape::setPenColor(const QColor& color) {
    if (color == m_pen)
        return;
    m_pen = color;
    update();
}

void Shape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(QPen(m_pen, 1.0));
    p.setBrush(m_brush);
    // Half a pixel inwards so the 1 px outline lies inside the widget on every side.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    switch (m_kind) {
    case Kind::Rectangle:
        p.drawRect(r);
        break;
    case Kind::RoundRect: {
        p.setRenderHint(QPainter::Antialiasing);
        const qreal radius = std::min(r.width(), r.height()) / 8.0;
        p.drawRoundedRect(r, radius, radius);
        break;
    }
    case Kind::Ellipse:
        p.setRenderHint(QPainter::Antialiasing);
        p.drawEllipse(r);
        break;
    }
}
