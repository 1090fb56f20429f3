#pragma once

#include <QSpinBox>

// A coefficient stepped only by its arrows (mouse or Up/Down keys): 0..65535, no wrap,
// plain decimal, the line edit read-only. The form names the spin box itself and names its
// line edit through the editObjectName property, so both names reach this one control.
class UpDownEdit : public QSpinBox {
    Q_OBJECT
    Q_PROPERTY(QString editObjectName READ editObjectName WRITE setEditObjectName)

public:
    explicit UpDownEdit(QWidget* parent = nullptr);

    // The line edit that shows the value (read-only for the operator).
    using QSpinBox::lineEdit;

    QString editObjectName() const;
    void setEditObjectName(const QString& name);

protected:
    // Only the arrows step it: the wheel and PageUp/PageDown would change it by accident.
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
