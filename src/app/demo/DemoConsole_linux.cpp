// Standard input on Linux: a QSocketNotifier on fd 0 on the main thread. Each activation reads
// one buffer; while read lines wait to be carried out the notifier is off, so it neither fires in
// every nested event-processing pass nor lets a flood of input pile up in memory.
#include "DemoConsole.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

struct DemoConsole::Reader {
    QSocketNotifier* notifier = nullptr; // a child of the console
};

DemoConsole::DemoConsole(DemoModules& modules, ReportTap& tap, std::function<void()> quit,
                         QObject* parent)
    : QObject(parent), m_modules(modules), m_tap(tap), m_quit(std::move(quit)),
      m_reader(std::make_unique<Reader>()) {}

DemoConsole::~DemoConsole() = default;

bool DemoConsole::start() {
    if (::fcntl(STDIN_FILENO, F_GETFD) < 0)
        return false;
    // Started in the background of a terminal (`demo &`), a read would stop the whole program
    // (SIGTTIN) as soon as the operator types into the shell: no console then.
    if (::isatty(STDIN_FILENO) && ::tcgetpgrp(STDIN_FILENO) != ::getpgrp())
        return false;
    m_reader->notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_reader->notifier, &QSocketNotifier::activated, this, &DemoConsole::readInput);
    return true;
}

void DemoConsole::stopReading() {
    if (m_reader->notifier)
        m_reader->notifier->setEnabled(false);
}

void DemoConsole::pauseReading(bool paused) {
    if (m_reader->notifier && !m_inputEnded && !m_stopped)
        m_reader->notifier->setEnabled(!paused);
}

void DemoConsole::readInput() {
    // One read per activation, which cannot block (the notifier said so). Readable with nothing
    // to read is the end of the input.
    if (m_stopped || m_inputEnded)
        return;
    char buffer[4096];
    ssize_t n;
    do
        n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
        endOfInput();
        return;
    }
    takeBytes(QByteArray(buffer, qsizetype(n)));
}
