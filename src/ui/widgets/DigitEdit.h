#pragma once

#include <QLineEdit>

// A line edit whose typed characters must be digits 0-9. Text set by code (or pasted) is
// not checked, so a loaded "0,001" stays as it is and remains editable.
class DigitEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit DigitEdit(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
