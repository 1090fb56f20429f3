#pragma once

#include <QSpinBox>

// A coefficient stepped only by its arrows (mouse or Up/Down keys): 0..65535, no wrap,
// plain decimal, the line edit read-only. The spin box and its line edit are one control with
// two names: the window that holds it names the line edit.
class UpDownEdit : public QSpinBox {
    Q_OBJECT

public:
    explicit UpDownEdit(QWidget* parent = nullptr);

    // The line edit that shows the value (read-only for the operator).
    using QSpinBox::lineEdit;

protected:
    // Only the arrows step it: the wheel and PageUp/PageDown would change it by accident.
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
