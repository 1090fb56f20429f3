// The console's lines and commands; reading standard input is in the per-system files.
#include "DemoConsole.h"

#include "DemoModules.h"
#include "ReportTap.h"

#include <QTimer>

namespace {
// Lines carried out in one pass of the event loop.
constexpr int LinesPerPass = 32;
// No command is this long: a longer unfinished line is refused rather than kept growing.
constexpr qsizetype LongestLine = 64 * 1024;
} // namespace

void DemoConsole::takeBytes(const QByteArray& bytes) {
    m_pending.append(bytes);
    handleLines();
}

void DemoConsole::handleLines() {
    for (int handled = 0; !m_stopped && handled < LinesPerPass; ++handled) {
        const qsizetype end = m_pending.indexOf('\n');
        if (end < 0)
            break;
        const QByteArray line = m_pending.left(end); // a "\r" before it is a blank to the parser
        m_pending.remove(0, end + 1);
        handleLine(QString::fromUtf8(line));
    }
    if (m_stopped)
        return;
    if (m_pending.size() > LongestLine && !m_pending.contains('\n')) {
        m_pending.clear();
        m_tap.printLine("error: строка длиннее " + QByteArray::number(LongestLine) +
                        " байт пропущена\n");
    }
    const bool more = m_pending.contains('\n');
    if (more && !m_continuation) {
        // The rest waits for the next pass: timers, device events and signals come first.
        m_continuation = true;
        QTimer::singleShot(0, this, [this] {
            m_continuation = false;
            handleLines();
        });
    }
    if (more)
        pauseReading(true);
    else if (m_inputEnded)
        finishInput();
    else
        pauseReading(false);
}

void DemoConsole::endOfInput() {
    stopReading();
    m_inputEnded = true;
    if (!m_continuation)
        finishInput();
}

void DemoConsole::finishInput() {
    if (!m_stopped && !m_pending.isEmpty()) // a last line without its newline
        handleLine(QString::fromUtf8(m_pending));
    m_pending.clear();
    m_stopped = true;
}

void DemoConsole::handleLine(const QString& line) {
    if (m_stopped)
        return;
    const ConsoleCommand command = parseConsoleLine(line, m_modules.count());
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
        stopReading();
        m_stopped = true;
        m_quit();
        break;
    }
}
