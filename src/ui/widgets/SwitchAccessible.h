#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleWidget>

class Switch;

// Presents a Switch to screen readers and UI automation as a checkable button, the way a
// toggle button is presented, with a "toggle" action that flips it.
class SwitchAccessible : public QAccessibleWidget {
public:
    explicit SwitchAccessible(Switch* sw);

    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

private:
    Switch* switchWidget() const;
};
