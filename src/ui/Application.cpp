/*
 * Holds the terminating flag and turns errors into message boxes: ShowCurrentException rethrows
 * the stored exception to sort it by type, then hands its text to ShowErrorBox.
 */
#include "Application.h"

#include "ConversionError.h"
#include "ErrorMessage.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace Application {

namespace {
bool g_terminated = false; // main thread only
}

QString Title() {
    return QStringLiteral("Инструмент КОРЛ");
}

bool Terminated() {
    return g_terminated;
}
void setTerminated(bool terminated) {
    g_terminated = terminated;
}

void ProcessMessages() {
    QCoreApplication::processEvents();
}

void ShowErrorBox(const QString& message) {
    // Null when no window of the program is active; the box then has no parent.
    QWidget* parent = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, Title(), ErrorBoxText(message), QMessageBox::Ok, parent);
    // The message may quote what the operator typed: it is text, never markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void ShowCurrentException(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ConversionError& e) {
        ShowErrorBox(e.message());
    } catch (const std::exception& e) {
        ShowErrorBox(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        // Something thrown that is no std::exception carries no readable text, so the box gets an
        // empty message.
        ShowErrorBox(QString());
    }
}

} // namespace Application

void SetTimerEnabled(QTimer* timer, bool enabled) {
    if (!enabled)
        timer->stop();
    else if (!timer->isActive())
        timer->start();
}
