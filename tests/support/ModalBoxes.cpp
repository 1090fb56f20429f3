/*
 * A 5 ms timer looks for an active message box, records it and answers Ok; destruction closes
 * whatever modal windows remain.
 */
#include "ModalBoxes.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>

ModalBoxes::ModalBoxes() {
    connect(&m_timer, &QTimer::timeout, this, &ModalBoxes::poll);
    // The timer also fires inside a box's own exec() loop, while the test's call is still blocked
    // there.
    m_timer.start(5);
}

void closeLeftoverModals() {
    while (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
}

ModalBoxes::~ModalBoxes() {
    closeLeftoverModals(); // nothing modal outlives the test that opened it
}

QStringList ModalBoxes::texts() const {
    QStringList list;
    for (const SeenBox& b : seen)
        list << b.text;
    return list;
}

void ModalBoxes::poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Other modal dialogs stay open here.
    if (!box)
        return;
    seen.append({box->windowTitle(), box->text(), int(box->icon()), box->textFormat()});
    box->done(QMessageBox::Ok);
}
