/*
 * Draws the switch and flips it on a left press. Mouse presses, program code and the accessibility
 * action all go through setStateOn(), which stores the state, schedules a repaint, informs
 * assistive technology and then emits the signals. The first switch constructed also installs the
 * accessibility factory for the whole process.
 */
#include "Switch.h"

#include "SwitchAccessible.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>

namespace {

// The picture the switch shows is 69 x 24, centred in whatever size the form gives it.
constexpr QSize PictureSize(69, 24);

} // namespace

// Qt asks an installed factory about objects of other classes too; a null answer lets the next
// factory try.
QAccessibleInterface* Switch::accessibleFactory(const QString& className, QObject* object) {
    Q_UNUSED(className)
    if (auto* sw = qobject_cast<Switch*>(object))
        return new SwitchAccessible(sw);
    return nullptr;
}

Switch::Switch(QWidget* parent) : QWidget(parent) {
    // The static's initialiser runs on the first construction, so later switches skip the
    // installation.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&Switch::accessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled)

    // A tab stop, but no key toggles it and it draws no focus rectangle.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Switch::sizeHint() const {
    return PictureSize + QSize(4, 1);
}

void Switch::setStateOn(bool on) {
    if (on == m_on)
        return;
    m_on = on;
    update();

    QAccessible::State changed;
    // The event says which state bit changed, not its new value. A client reads that from
    // SwitchAccessible::state(), so m_on must be stored before the event goes out.
    changed.checked = true;
    QAccessibleStateChangeEvent accessibleEvent(this, changed);
    QAccessible::updateAccessibility(&accessibleEvent);

    emit toggled(m_on);
    if (m_on)
        emit switchedOn();
    else
        emit switchedOff();
}

void Switch::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    setStateOn(!m_on);
}

void Switch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    QRectF track(QPointF(0, 0), QSizeF(PictureSize));
    track.moveCenter(QRectF(rect()).center());
    const qreal radius = track.height() / 2.0;

    const QColor trackOn(76, 175, 80);
    const QColor trackOff(176, 176, 176);
    QColor fill = m_on ? trackOn : trackOff;
    if (!isEnabled())
        fill = fill.lighter(125);

    p.setPen(QPen(fill.darker(140), 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

    // The knob sits at the right end when on, at the left end when off.
    const qreal knobDiameter = track.height() - 4.0;
    QRectF knob(0, 0, knobDiameter, knobDiameter);
    // With a track 24 high the radius is 12 and the knob 20 across: its centre lies 12 from the
    // end, leaving 2 of track around it.
    knob.moveCenter(
        QPointF(m_on ? track.right() - radius : track.left() + radius, track.center().y()));
    p.setPen(QPen(QColor(120, 120, 120), 1.0));
    p.setBrush(isEnabled() ? QColor(Qt::white) : QColor(235, 235, 235));
    p.drawEllipse(knob);
}
