#include "ReadingLogger.h"

#include "ModuleSession.h"
#include "PrintableText.h"
#include "ReadingRow.h"
#include "Waits.h"

#include <algorithm>

namespace ops {

namespace {

// Slices of the answer wait: an interruption is seen within one of them.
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

void SystemLogClock::pause(std::chrono::milliseconds pause, const Environment& environment) {
    pauseUnlessInterrupted(environment, pause);
}

LogEnd logReadings(const LogPlan& plan, const ModuleEntry& module, const Environment& environment,
                   LogClock& clock, ReadingSink& sink,
                   const std::function<void(const QString&)>& note) {
    // The link waits for answers in slices; the whole limit stays the same.
    Environment logging = environment;
    const std::chrono::milliseconds answerLimit = environment.link.answerLimit;
    logging.link.answerLimit = std::min(answerLimit, LogSlice);

    LogEnd end;
    ModuleSession session;
    if (const OpError error = openSession(module, logging, &session, &end.message);
        error != OpError::None) {
        end.error = error;
        return end;
    }

    const QString serial = printable(module.info.serialNumber);
    const QString name = moduleName(module);
    bool gap = false;       // a "disconnected" row is the last mark written
    bool heldNoted = false; // told once that another program has the module back
    QString error;
    // A file started again gets a mark first: the rows before it may be missing from it.
    auto writeRow = [&](const QDateTime& time, const QByteArray& row) {
        QString said;
        switch (sink.check(&said, &error)) {
        case ReadingSink::Check::Failed:
            return false;
        case ReadingSink::Check::Restarted:
            note(said);
            if (!sink.write(eventRow(plan.format, time, serial, readings::Event::FileRestarted),
                            &error))
                return false;
            break;
        case ReadingSink::Check::Kept:
            break;
        }
        return sink.write(row, &error);
    };
    bool written = true;
    while (written && !environment.wasInterrupted()) {
        if (plan.durationMs && clock.elapsedMs() >= *plan.durationMs)
            break;
        const qint64 started = clock.elapsedMs();
        if (!session.link) {
            // Away: wait for the same module, and take its lock again before talking to it.
            const std::vector<ModuleEntry> attached = attachedModules(environment.backend);
            if (const ModuleEntry* back = sameModule(attached, module)) {
                ModuleSession again;
                QString message;
                if (openSession(*back, logging, &again, &message) == OpError::None) {
                    session = std::move(again);
                    heldNoted = false;
                } else if (!heldNoted) {
                    note(QStringLiteral("%1; жду").arg(message));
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
            if (environment.wasInterrupted() ||
                (linkError == LinkError::NoAnswer && wait < answerLimit))
                break;
            const QDateTime now = clock.now();
            if (linkError == LinkError::None) {
                if (gap) {
                    note(QStringLiteral("модуль %1 снова на связи").arg(name));
                    written = writeRow(
                        now, eventRow(plan.format, now, serial, readings::Event::Connected));
                    gap = false;
                }
                written = written && writeRow(now, readingRow(plan.format, now, serial, report));
                ++end.readings;
                if (plan.count && end.readings >= *plan.count)
                    break;
            } else {
                if (!gap) {
                    note(QStringLiteral("модуль %1: %2; запись продолжается")
                             .arg(name, linkErrorText(linkError)));
                    written = writeRow(
                        now, eventRow(plan.format, now, serial, readings::Event::Disconnected));
                    gap = true;
                }
                if (linkError == LinkError::Gone)
                    closeSession(session);
            }
        }
        const qint64 spent = clock.elapsedMs() - started;
        clock.pause(std::max(std::chrono::milliseconds(0),
                             plan.interval - std::chrono::milliseconds(spent)),
                    environment);
    }
    closeSession(session);
    if (!written) {
        end.error = OpError::NotRecorded;
        end.sinkFailed = true;
        end.message = error;
    } else if (environment.wasInterrupted()) {
        end.error = OpError::Interrupted;
    } else if (end.readings == 0) {
        end.error = OpError::NoAnswer;
        end.message = QStringLiteral("Модуль %1: ни одного показания").arg(name);
    }
    return end;
}

} // namespace ops
