#pragma once

#include <QWidget>

class QAccessibleInterface;

// A two-state switch that shows an on or an off picture. Unlike a push button it changes
// state at the moment the left button goes down, and no key toggles it.
class Switch : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool stateOn READ StateOn WRITE setStateOn NOTIFY toggled)

public:
    explicit Switch(QWidget* parent = nullptr);

    bool StateOn() const { return m_on; }
    // Emits switchedOn() or switchedOff() only when the state really changes.
    void setStateOn(bool on);

    QSize sizeHint() const override;

    // Accessibility factory for this class; installed once by the constructor.
    static QAccessibleInterface* accessibleFactory(const QString& className, QObject* object);

signals:
    void switchedOn();
    void switchedOff();
    void toggled(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool m_on = false;
};
