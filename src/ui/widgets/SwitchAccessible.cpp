/*
 * Answers accessibility queries from the live Switch and flips it through setStateOn(), so the
 * repaint, notification and signals match those of a mouse press. Name, state and actions start
 * from QAccessibleWidget's answers and are then extended.
 */
#include "SwitchAccessible.h"

#include "Switch.h"

SwitchAccessible::SwitchAccessible(Switch* sw) : QAccessibleWidget(sw, QAccessible::Button) {}

Switch* SwitchAccessible::switchWidget() const {
    // The cast holds because the constructor accepts nothing but a Switch.
    return static_cast<Switch*>(widget());
}

QAccessible::State SwitchAccessible::state() const {
    QAccessible::State st = QAccessibleWidget::state();
    st.checkable = true;
    st.checked = switchWidget()->StateOn();
    return st;
}

QString SwitchAccessible::text(QAccessible::Text t) const {
    QString value = QAccessibleWidget::text(t);
    // The switch has no caption of its own; its tooltip says what it is for.
    if (value.isEmpty() && t == QAccessible::Name)
        value = widget()->toolTip();
    return value;
}

QStringList SwitchAccessible::actionNames() const {
    QStringList names = QAccessibleWidget::actionNames();
    if (widget()->isEnabled())
        names.prepend(toggleAction());
    return names;
}

void SwitchAccessible::doAction(const QString& actionName) {
    // Press counts as toggle because the role is a button. On a disabled switch both are consumed
    // without effect.
    if (actionName == toggleAction() || actionName == pressAction()) {
        if (widget()->isEnabled())
            switchWidget()->setStateOn(!switchWidget()->StateOn());
        return;
    }
    QAccessibleWidget::doAction(actionName);
}
