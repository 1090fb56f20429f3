#pragma once
// DemoConsole: the demo's console on standard input, one command a line (see ConsoleCommand).
// A refused line prints one "error: ..." line on standard output and changes nothing. At the end
// of the input the console stops reading; the demo runs on. A flood of input is carried out a
// few lines per pass of the event loop, and no more is read while lines wait, so the window, the
// simulated modules and a termination signal go on being served.
//
// How standard input is read differs per system (DemoConsole_linux.cpp, DemoConsole_win.cpp);
// either way the bytes reach the main thread through readInput(), and everything else here runs
// on the main thread.
#include "ConsoleCommand.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>

class DemoModules;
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

private:
    // Takes what standard input holds now and carries out its complete lines (main thread;
    // called by name from the Windows reader thread's wake-up).
    Q_INVOKABLE void readInput();
    // No more input is taken: the end of the input, or quit.
    void stopReading();
    // Suspends taking more input while read lines wait to be carried out (per system).
    void pauseReading(bool paused);
    void takeBytes(const QByteArray& bytes);
    void handleLines();
    void endOfInput();
    void finishInput();
    void execute(const ConsoleCommand& command);

    struct Reader; // the system's way of reading, defined with it
    DemoModules& m_modules;
    ReportTap& m_tap;
    const std::function<void()> m_quit;
    std::unique_ptr<Reader> m_reader;
    QByteArray m_pending; // bytes read, not yet carried out
    bool m_stopped = false;
    bool m_inputEnded = false;   // read to the end; what is pending is carried out before stopping
    bool m_continuation = false; // a later pass of handleLines() is posted
};
