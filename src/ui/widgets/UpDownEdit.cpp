#include "UpDownEdit.h"

#include <QKeyEvent>
#include <QLocale>
#include <QWheelEvent>

#include <QLineEdit>

UpDownEdit::UpDownEdit(QWidget* parent) : QSpinBox(parent) {
    setRange(0, 65535);
    setSingleStep(1);
    setWrapping(false);
    setGroupSeparatorShown(false);
    // Plain decimal digits whatever the operator's locale: the coefficient's text is read back
    // as a number when it is written to the module.
    setLocale(QLocale::c());
    // QSpinBox::setReadOnly would also disable the arrows; only the text is protected.
    lineEdit()->setReadOnly(true);
}

void UpDownEdit::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

void UpDownEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        event->ignore();
        return;
    }
    QSpinBox::keyPressEvent(event);
}
