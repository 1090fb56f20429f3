#include "UpDownEdit.h"

#include <QLineEdit>

UpDownEdit::UpDownEdit(QWidget* parent) : QSpinBox(parent) {
    setRange(0, 65535);
    setSingleStep(1);
    setWrapping(false);
    setGroupSeparatorShown(false);
    // QSpinBox::setReadOnly would also disable the arrows; only the text is protected.
    lineEdit()->setReadOnly(true);
}

QString UpDownEdit::editObjectName() const {
    return lineEdit()->objectName();
}

void UpDownEdit::setEditObjectName(const QString& name) {
    lineEdit()->setObjectName(name);
}
