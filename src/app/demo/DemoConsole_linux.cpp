// Standard input on Linux: a QSocketNotifier on fd 0 on the main thread, drained in its slot.
// Left with unread bytes it would fire again in every nested event-processing pass of the
// program's waits.
#include "DemoConsole.h"

#include <QSocketNotifier>

#include <sys/ioctl.h>

#include <algorithm>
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

void DemoConsole::readInput() {
    // Reads everything there is now. The first read cannot block (the notifier said so); later
    // ones only run while FIONREAD says bytes are waiting. Readable with nothing to read is the
    // end of the input.
    for (bool first = true; !m_stopped; first = false) {
        int available = 0;
        const bool known = ::ioctl(STDIN_FILENO, FIONREAD, &available) == 0;
        if (!first && (!known || available <= 0))
            return;
        char buffer[4096];
        const size_t want = known && available > 0
                                ? std::min<size_t>(size_t(available), sizeof buffer)
                                : sizeof buffer;
        const ssize_t n = ::read(STDIN_FILENO, buffer, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            endOfInput();
            return;
        }
        takeBytes(QByteArray(buffer, qsizetype(n)));
    }
}
