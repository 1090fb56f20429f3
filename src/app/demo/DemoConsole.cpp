#include "DemoConsole.h"

#include "DemoModules.h"
#include "ReportTap.h"

#include <QSocketNotifier>

#include <mutex>

#ifdef Q_OS_WIN
#include <QMetaObject>

#include <iostream>
#include <string>
#include <thread>
#else
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

struct DemoConsole::WinReader {
    // The reader thread blocks in std::getline and cannot be woken, so it is detached and never
    // joined. It posts each line to the console as a queued call while holding the mutex; the
    // console clears `console` under the same mutex before it goes, and the thread drops every
    // line after that. The thread owns nothing else; it ends with the process.
    std::mutex mutex;
    DemoConsole* console = nullptr; // guarded by mutex
};

DemoConsole::DemoConsole(DemoModules& modules, ReportTap& tap, std::function<void()> quit,
                         QObject* parent)
    : QObject(parent), m_modules(modules), m_tap(tap), m_quit(std::move(quit)) {}

DemoConsole::~DemoConsole() {
    if (m_winReader) {
        std::lock_guard<std::mutex> lock(m_winReader->mutex);
        m_winReader->console = nullptr;
    }
}

#ifdef Q_OS_WIN

bool DemoConsole::start() {
    m_winReader = std::make_shared<WinReader>();
    m_winReader->console = this;
    std::thread([reader = m_winReader] {
        std::string line;
        bool more = true;
        while (more) {
            more = bool(std::getline(std::cin, line));
            std::lock_guard<std::mutex> lock(reader->mutex);
            if (!reader->console)
                return;
            // Crosses to the main thread: the queued call owns its copy of the line.
            DemoConsole* console = reader->console;
            const QString text = QString::fromStdString(line);
            QMetaObject::invokeMethod(
                console,
                [console, text, more] {
                    if (more)
                        console->handleLine(text);
                    else
                        console->endOfInput();
                },
                Qt::QueuedConnection);
        }
    }).detach();
    return true;
}

void DemoConsole::drain() {}

#else

bool DemoConsole::start() {
    if (::fcntl(STDIN_FILENO, F_GETFD) < 0)
        return false;
    // Started in the background of a terminal (`demo &`), a read would stop the whole program
    // (SIGTTIN) as soon as the operator types into the shell: no console then.
    if (::isatty(STDIN_FILENO) && ::tcgetpgrp(STDIN_FILENO) != ::getpgrp())
        return false;
    m_notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &DemoConsole::drain);
    return true;
}

void DemoConsole::drain() {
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
        m_pending.append(buffer, qsizetype(n));
        handleCompleteLines();
    }
}

#endif

void DemoConsole::handleCompleteLines() {
    for (qsizetype end; !m_stopped && (end = m_pending.indexOf('\n')) >= 0;) {
        const QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        handleLine(QString::fromUtf8(line));
    }
}

void DemoConsole::endOfInput() {
    if (m_notifier)
        m_notifier->setEnabled(false);
    if (!m_stopped && !m_pending.isEmpty()) // a last line without its newline
        handleLine(QString::fromUtf8(m_pending));
    m_pending.clear();
    m_stopped = true;
}

void DemoConsole::handleLine(const QString& line) {
    if (m_stopped)
        return;
    const ConsoleCommand command = parseConsoleLine(line);
    if (command.kind == ConsoleCommand::Error)
        m_tap.printLine("error: " + command.error.toUtf8() + '\n');
    else
        execute(command);
}

void DemoConsole::execute(const ConsoleCommand& c) {
    switch (c.kind) {
    case ConsoleCommand::None:
    case ConsoleCommand::Error:
        break;
    case ConsoleCommand::Plug:
        m_modules.plug(c.module);
        break;
    case ConsoleCommand::Unplug:
        m_modules.unplug(c.module);
        break;
    case ConsoleCommand::Module:
        m_modules.select(c.module);
        break;
    case ConsoleCommand::Set:
        m_modules.setValue(*c.value);
        break;
    case ConsoleCommand::Answers:
        m_modules.setAnswers(c.on);
        break;
    case ConsoleCommand::Delay:
        m_modules.setAnswerDelay(c.milliseconds);
        break;
    case ConsoleCommand::Stall:
        m_modules.setWriteStall(c.milliseconds);
        break;
    case ConsoleCommand::Report:
        m_modules.sendReport(c.bytes);
        break;
    case ConsoleCommand::Quit:
        // Nothing after quit is read: the window is closing.
        if (m_notifier)
            m_notifier->setEnabled(false);
        m_stopped = true;
        m_quit();
        break;
    }
}
