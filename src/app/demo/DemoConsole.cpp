// The console's lines and commands; reading standard input is in the per-system files.
#include "DemoConsole.h"

#include "DemoModules.h"
#include "ReportTap.h"

void DemoConsole::takeBytes(const QByteArray& bytes) {
    m_pending.append(bytes);
    for (qsizetype end; !m_stopped && (end = m_pending.indexOf('\n')) >= 0;) {
        const QByteArray line = m_pending.left(end); // a "\r" before it is a blank to the parser
        m_pending.remove(0, end + 1);
        handleLine(QString::fromUtf8(line));
    }
}

void DemoConsole::endOfInput() {
    stopReading();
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
        stopReading();
        m_stopped = true;
        m_quit();
        break;
    }
}
