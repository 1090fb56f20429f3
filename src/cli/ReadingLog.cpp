#include "ReadingLog.h"

#include "ConsoleMain.h"
#include "ExitCode.h"
#include "KorlctlCommands.h"
#include "ModuleSession.h"
#include "PrintableText.h"
#include "ReadingRow.h"

#include <QFileInfo>

namespace korlctl {

namespace {

// Slices of the answer wait: Ctrl+C is seen within one of them.
constexpr std::chrono::milliseconds LogSlice{100};

QByteArray eventRow(LogFormat format, const QDateTime& time, const QString& serial,
                    readings::Event event) {
    return format == LogFormat::Csv ? readings::csvEventRow(time, serial, event)
                                    : readings::jsonEventLine(time, serial, event);
}

QByteArray readingRow(LogFormat format, const QDateTime& time, const QString& serial,
                      const TStatusReport& report) {
    return format == LogFormat::Csv ? readings::csvRow(time, serial, report)
                                    : readings::jsonLine(time, serial, report);
}

// The same module back after an unplug: by serial number, or by path for one without a serial.
const ModuleEntry* sameModule(const std::vector<ModuleEntry>& modules, const ModuleEntry& first) {
    for (const ModuleEntry& m : modules)
        if (first.info.serialNumber.isEmpty() ? m.info.path == first.info.path
                                              : m.info.serialNumber == first.info.serialNumber)
            return &m;
    return nullptr;
}

void closeSession(ModuleSession& session) {
    // The handles first, then the lock: no other program gets the module while ours are open.
    session.link.reset();
    session.lock.reset();
}

} // namespace

void SystemLogClock::pause(std::chrono::milliseconds pause, const KorlctlContext& context) {
    pauseUnlessInterrupted(context, pause);
}

LogOutput::LogOutput(const LogPlan& plan, QTextStream& out)
    : m_plan(plan), m_out(out),
      m_header(plan.format == LogFormat::Csv ? readings::csvHeader() : QByteArray()) {}

bool LogOutput::open(QString* error) {
    if (m_plan.file.isEmpty()) {
        m_out << QString::fromUtf8(m_header);
        m_out.flush();
        return !outputFailed(m_out);
    }
    m_files << m_plan.file;
    return m_file.open(m_plan.file, m_header, error);
}

bool LogOutput::openNext(QString* error) {
    if (!m_file.close(error))
        return false;
    const QFileInfo first(m_plan.file);
    const QString suffix = first.suffix().isEmpty() ? QString() : QLatin1Char('.') + first.suffix();
    const QString stem = m_plan.file.left(m_plan.file.size() - suffix.size());
    QString next;
    do
        next = QStringLiteral("%1.%2%3").arg(stem).arg(m_nextNumber++).arg(suffix);
    while (QFileInfo::exists(next) || QFileInfo(next).isSymLink());
    m_files << next;
    return m_file.open(next, m_header, error);
}

bool LogOutput::write(const QByteArray& row, QString* error) {
    if (m_plan.file.isEmpty()) {
        m_out << QString::fromUtf8(row);
        m_out.flush();
        return !outputFailed(m_out);
    }
    // A file holding more than its header takes no row that would carry it past the size.
    if (m_plan.rotateBytes && m_file.size() > m_header.size() &&
        m_file.size() + row.size() > *m_plan.rotateBytes && !openNext(error))
        return false;
    return m_file.append(row, error);
}

bool LogOutput::close(QString* error) {
    return m_plan.file.isEmpty() || m_file.close(error);
}

int logReadings(const LogPlan& plan, const ModuleEntry& module, KorlctlContext& context,
                LogClock& clock) {
    // The link waits for answers in slices; the whole limit stays the same.
    Environment logging = context;
    const std::chrono::milliseconds answerLimit = context.link.answerLimit;
    logging.link.answerLimit = std::min(answerLimit, LogSlice);

    LogOutput output(plan, context.out);
    QString error;
    if (!output.open(&error))
        return plan.file.isEmpty() ? int(ExitOutputFailed) : fail(context, ExitBadInput, error);
    ModuleSession session;
    QString message;
    if (const OpError error = openSession(module, logging, &session, &message);
        error != OpError::None)
        return fail(context, error, message, &module);

    const QString serial = printable(module.info.serialNumber);
    const QString name = moduleName(module);
    qint64 readings = 0;
    bool gap = false;       // a "disconnected" row is the last mark written
    bool heldNoted = false; // told once that another program has the module back
    auto writeRow = [&](const QByteArray& row) { return output.write(row, &error); };
    bool written = true;
    while (written && !context.wasInterrupted()) {
        if (plan.durationMs && clock.elapsedMs() >= *plan.durationMs)
            break;
        const qint64 started = clock.elapsedMs();
        if (!session.link) {
            // Away: wait for the same module, and take its lock again before talking to it.
            const std::vector<ModuleEntry> attached = attachedModules(context.backend);
            if (const ModuleEntry* back = sameModule(attached, module)) {
                ModuleSession again;
                if (openSession(*back, logging, &again, &message) == OpError::None) {
                    session = std::move(again);
                    heldNoted = false;
                } else if (!heldNoted) {
                    context.err << QStringLiteral("korlctl: %1; жду\n").arg(message);
                    context.err.flush();
                    heldNoted = true;
                }
            }
        }
        if (session.link) {
            // The wait for an answer ends with the duration; an answer it cut short is no gap.
            std::chrono::milliseconds wait = answerLimit;
            if (plan.durationMs)
                wait = std::min(wait, std::chrono::milliseconds(*plan.durationMs - started));
            TStatusReport report;
            const LinkError linkError = interruptibleStatus(*session.link, logging, wait, &report);
            if (context.wasInterrupted() ||
                (linkError == LinkError::NoAnswer && wait < answerLimit))
                break;
            const QDateTime now = clock.now();
            if (linkError == LinkError::None) {
                if (gap) {
                    context.err << QStringLiteral("korlctl: модуль %1 снова на связи\n").arg(name);
                    written =
                        writeRow(eventRow(plan.format, now, serial, readings::Event::Connected));
                    gap = false;
                }
                written = written && writeRow(readingRow(plan.format, now, serial, report));
                ++readings;
                if (plan.count && readings >= *plan.count)
                    break;
            } else {
                if (!gap) {
                    context.err << QStringLiteral("korlctl: модуль %1: %2; запись продолжается\n")
                                       .arg(name, linkErrorText(linkError));
                    written =
                        writeRow(eventRow(plan.format, now, serial, readings::Event::Disconnected));
                    gap = true;
                }
                if (linkError == LinkError::Gone)
                    closeSession(session);
            }
            context.err.flush();
        }
        const qint64 spent = clock.elapsedMs() - started;
        clock.pause(std::max(std::chrono::milliseconds(0),
                             plan.interval - std::chrono::milliseconds(spent)),
                    context);
    }
    closeSession(session);
    if (!written)
        return plan.file.isEmpty() ? int(ExitOutputFailed) // consoleMain says why
                                   : fail(context, ExitNotRecorded,
                                          error + QStringLiteral("; записанное раньше сохранено"));
    if (!output.close(&error))
        return fail(context, ExitNotRecorded, error);
    if (context.wasInterrupted())
        return ExitInterrupted;
    if (readings == 0)
        return fail(context, ExitNoAnswer,
                    QStringLiteral("Модуль %1: ни одного показания").arg(name), &module);
    return ExitDone;
}

} // namespace korlctl
