#pragma once
// A label's text, told to assistive technology as well. A label with an accessible name of its
// own ("Результат") is read by that name: Qt's AT-SPI bridge offers no text of a label, so what
// it says now ("ГОТОВО") goes into its accessible description.
#include <QLabel>

inline void setLabelText(QLabel* label, const QString& text) {
    label->setText(text);
    label->setAccessibleDescription(text);
}
