#pragma once
// The application-wide pieces every window uses: its title, the "terminating" flag, one step of
// message processing, the standard error box, the wrapper that keeps errors out of Qt's frames,
// and enabling a timer.
#include <QString>

#include <exception>

class QTimer;

namespace Application {

QString Title(); // "Инструмент КОРЛ"

// Set when the main window closes or the application is asked to quit. Qt's aboutToQuit comes too
// late for this: it fires only after exec() regains control, after a nested wait has run out.
bool Terminated();
void setTerminated(bool terminated);

// Processes the events waiting now, once.
void ProcessMessages();

// Critical icon, the application title as caption, one OK button; the message gets a full stop
// unless it is empty or already ends in a character of code 46 or below.
void ShowErrorBox(const QString& message);

// Shows the error that a handler raised. Handlers run from Qt's event dispatch, which is built
// without exception support, so nothing may unwind past this point.
void ShowCurrentException(std::exception_ptr error);

template <class Handler> void RunHandler(Handler&& handler) noexcept {
    try {
        handler();
    } catch (...) {
        ShowCurrentException(std::current_exception());
    }
}

} // namespace Application

// A timer's "Enabled": enabling a running timer must not restart it (QTimer::start() would).
void SetTimerEnabled(QTimer* timer, bool enabled);
