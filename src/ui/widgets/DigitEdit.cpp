#include "DigitEdit.h"

#include <QApplication>
#include <QKeyEvent>

DigitEdit::DigitEdit(QWidget* parent) : QLineEdit(parent) {
    // Digits need no input method; without one every character arrives as a key press.
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

void DigitEdit::keyPressEvent(QKeyEvent* event) {
    // No validator: it would also judge texts loaded by code (such as "0,001") and make them
    // uneditable. Only a typed printable character is checked here; editing keys, navigation
    // and shortcuts (whose text is a control character or empty) pass through.
    const QString typed = event->text();
    const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    if (!shortcut && !typed.isEmpty() && typed.at(0).isPrint()) {
        for (const QChar c : typed) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                QApplication::beep();
                event->accept();
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}
