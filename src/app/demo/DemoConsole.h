#pragma once
// DemoConsole: the demo's console on standard input, one command a line (see ConsoleCommand).
// A refused line prints one "error: ..." line on standard output and changes nothing. At the end
// of the input the console stops reading; the demo runs on.
//
// Linux: a QSocketNotifier on fd 0, drained in its slot. Left with unread bytes it would fire
// again in every nested event-processing pass of the program's waits.
// Windows: sockets only for QSocketNotifier there, so a small reader thread hands lines over.
#include "ConsoleCommand.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>

class DemoModules;
class QSocketNotifier;
class ReportTap;

class DemoConsole : public QObject {
    Q_OBJECT
public:
    // `quit` closes the main window.
    DemoConsole(DemoModules& modules, ReportTap& tap, std::function<void()> quit,
                QObject* parent = nullptr);
    ~DemoConsole() override;

    // Starts reading standard input; false when there is none.
    bool start();
    // Carries out one line (main thread).
    void handleLine(const QString& line);

    struct WinReader; // the Windows reader thread's hand-over, shared with that thread

private:
    void drain();
    void handleCompleteLines();
    void endOfInput();
    void execute(const ConsoleCommand& command);

    DemoModules& m_modules;
    ReportTap& m_tap;
    const std::function<void()> m_quit;
    QSocketNotifier* m_notifier = nullptr;
    QByteArray m_pending; // bytes read behind the last complete line
    bool m_stopped = false;
    std::shared_ptr<WinReader> m_winReader;
};
