#pragma once
// SIGTERM, SIGINT and SIGHUP (kill, Ctrl+C in the starting terminal, logout) end the program the
// orderly way: `onSignal` runs on the main thread, in the event loop, and closes the main window
// as its close button does, so readers stop, handles close and the exit code stays 0.
//
// Threads: the handler, which may interrupt any thread, does nothing but write one byte into a
// socket pair (write() is async-signal-safe); a QSocketNotifier on the main thread reads it.
// Elsewhere than on Unix this object does nothing.
#include <QObject>

#include <functional>

class QSocketNotifier;

class TerminationSignals : public QObject {
public:
    explicit TerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~TerminationSignals() override; // the signals' former handlers come back

private:
    void drain();

    std::function<void()> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
    int m_fds[2] = {-1, -1}; // [0] read by the main thread, [1] written by the handler
};
