// station: a production line's station. Every module plugged in is set up from the profile with
// its own values, verified, entered in the ledger and reported on one line, until Ctrl+C or
// --count units.
//
// Threads:
//   - The main thread runs the event loop. It owns the device watcher, the backend's enumerate
//     and open (which the backend allows there only), the ledger (one Qt SQL connection, which
//     only the thread that opened it may use), the output streams and every UnitJob's lifetime.
//   - One worker thread per unit in progress. It uses that unit's link alone, from the moment it
//     starts until it puts its job's id in m_finished (under m_finishedMutex) as its last act; it
//     writes only its own job's results, which the main thread reads after joining it. The main
//     thread collects finished ids on its check timer: a queued Qt call would carry the hand-over
//     through Qt's own locks, which ThreadSanitizer cannot see in Debian's Qt.
//   - Ctrl+C or SIGTERM sets context.interrupted from the signal handler; the main thread sees it
//     on a short timer (a signal handler may touch nothing else), stops taking new units and
//     leaves the loop once every job has been joined. Workers are not stopped: the unit under
//     way is finished within the link's and read-back's limits, so the wait is bounded.
#include "DeviceWatcher.h"
#include "ExitCode.h"
#include "IsoTimeText.h"
#include "JsonOutput.h"
#include "KorlctlCommands.h"
#include "Ledger.h"
#include "OutputFiles.h"
#include "PrintableText.h"
#include "Profile.h"
#include "UnitValuesOption.h"

#include <QEventLoop>
#include <QTimer>

#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace korlctl {

namespace {

// How soon Ctrl+C and a finished unit are noticed.
constexpr int InterruptCheckMs = 50;
// How long a unit that could not be opened at once is given before the second try.
constexpr int OpenRetryMs = 500;

struct UnitJob {
    ModuleSession session;
    SettingsValues wanted;
    SettingsValues values; // the unit's own
    bool again = false;    // passed here before: verified again with its earlier values
    bool ran = false;      // a worker set it up (else it was refused before anything was sent)
    std::thread worker;
    // Written by the worker, read by the main thread after the join.
    ChangeResult change;
    std::optional<IdentifyResult> identify;
};

class Station {
public:
    Station(const CommandLine& cl, KorlctlContext& context, SettingsValues profile,
            const QString& profileFile, const QByteArray& profileBytes,
            std::shared_ptr<UnitValues> units, std::unique_ptr<Ledger> ledger)
        : m_cl(cl), m_context(context), m_profile(std::move(profile)), m_units(std::move(units)),
          m_ledger(std::move(ledger)) {
        m_stamp = ledgerStampOf(cl, QStringLiteral("station"));
        stampProfile(&m_stamp, profileFile, profileBytes);
        m_identifyTiming.duration =
            std::chrono::seconds(cl.seconds.value_or(DefaultIdentifySeconds));
    }

    int run() {
        if (!m_cl.json) {
            m_context.out << QStringLiteral("Рабочее место %1, оператор %2, профиль %3, журнал %4\n"
                                            "Подключайте модули; Ctrl+C — закончить.\n")
                                 .arg(printable(m_stamp.station),
                                      m_stamp.operatorName.isEmpty()
                                          ? QStringLiteral("—")
                                          : printable(m_stamp.operatorName),
                                      printable(m_stamp.profileName), m_ledger->displayName());
            m_context.out.flush();
        }
        const std::unique_ptr<DeviceWatcher> watcher = m_context.backend.createWatcher();
        QObject::connect(watcher.get(), &DeviceWatcher::devicesChanged, &m_receiver,
                         [this] { scan(); });
        QTimer interruptCheck;
        QObject::connect(&interruptCheck, &QTimer::timeout, &m_receiver, [this] {
            collectFinished();
            if (m_context.wasInterrupted() && !m_stopping) {
                m_interrupted = true;
                stop();
            }
        });
        interruptCheck.start(InterruptCheckMs);
        // Units already plugged in when the station starts are set up as well.
        QTimer::singleShot(0, &m_receiver, [this] { scan(); });
        m_loop.exec();
        printSummary();
        return exitCode();
    }

private:
    // Main thread: starts every module that was not there at the last scan.
    void scan() {
        std::set<std::string> present;
        for (const ModuleEntry& entry : attachedModules(m_context.backend)) {
            present.insert(entry.info.instanceId);
            if (!m_present.count(entry.info.instanceId) && !m_stopping && !countReached())
                start(entry);
        }
        m_present = std::move(present);
    }

    bool countReached() const {
        return m_cl.count && m_done + m_pending + int(m_jobs.size()) >= *m_cl.count;
    }

    // Main thread: takes the unit, chooses its values and hands it to a worker.
    void start(const ModuleEntry& entry, bool retry = true) {
        auto job = std::make_unique<UnitJob>();
        QString message;
        const int code = openSession(entry, m_context, &job->session, &message);
        if (code == ExitNoModule && retry) {
            // The system announces a device before its access rights are in place: a unit just
            // plugged in gets a second chance before it counts as failed.
            ++m_pending;
            QTimer::singleShot(OpenRetryMs, &m_receiver, [this, entry] {
                --m_pending;
                if (m_stopping)
                    return stop();
                start(entry, false);
            });
            return;
        }
        if (code != ExitDone) {
            BatchRow row;
            row.entry = entry;
            row.result = code == ExitInUse ? BatchResult::InUse : BatchResult::CannotOpen;
            row.message = message;
            settle(*job, row);
            return;
        }
        QString refusal;
        if (!chooseValues(*job, &refusal)) {
            BatchRow row;
            row.entry = entry;
            row.result = BatchResult::Refused;
            row.message = refusal;
            settle(*job, row);
            return;
        }
        const uint64_t id = m_nextJob++;
        UnitJob* unit = job.get();
        unit->ran = true;
        m_jobs.emplace(id, std::move(job));
        unit->worker = std::thread([this, unit, id] {
            unit->change =
                applySettings(*unit->session.link, unit->wanted, m_context.readBack, nullptr);
            if (m_cl.identify && unit->change.verified())
                unit->identify =
                    identifyModule(*unit->session.link, m_identifyTiming, m_context.interrupted);
            // The last thing the worker does: the main thread joins it from here.
            std::lock_guard<std::mutex> lock(m_finishedMutex);
            m_finished.push_back(id);
        });
    }

    // A unit that passed before keeps what it got then; a new one gets the next values.
    bool chooseValues(UnitJob& job, QString* refusal) {
        job.wanted = m_profile;
        const QString serial = job.session.entry.info.serialNumber;
        std::optional<LedgerRecord> earlier;
        QString error;
        if (!m_ledger->lastPassed(serial, &earlier, &error)) {
            ledgerFailed(error);
            *refusal = error;
            return false;
        }
        job.again = earlier.has_value();
        if (!m_units)
            return true;
        // Whichever command set it up (station, profile apply, set), its row holds what it sent.
        if (const std::optional<SettingsValues> sent =
                earlier ? settingsFromJsonText(earlier->valuesSent) : std::nullopt) {
            for (const QString& key : m_units->keys()) {
                const std::optional<SettingsField> field = fieldByKey(key);
                if (field && sent->has(*field)) {
                    job.wanted.set(*field, *sent->get(*field));
                    job.values.set(*field, *sent->get(*field));
                }
            }
            return true;
        }
        const UnitAssignment unit = m_units->assign(serial);
        if (unit.refused) {
            *refusal = unit.reason;
            return false;
        }
        job.wanted = unit.over(m_profile);
        job.values = unit.overrides;
        return true;
    }

    // Main thread: the units whose workers have handed back.
    void collectFinished() {
        std::vector<uint64_t> ids;
        {
            std::lock_guard<std::mutex> lock(m_finishedMutex);
            ids.swap(m_finished);
        }
        for (uint64_t id : ids)
            finished(id);
    }

    // Main thread: the worker of job `id` has handed back.
    void finished(uint64_t id) {
        const auto it = m_jobs.find(id);
        std::unique_ptr<UnitJob> job = std::move(it->second);
        m_jobs.erase(it);
        job->worker.join();
        BatchRow row = rowOf(job->session.entry, job->change);
        if (job->again && row.result == BatchResult::Verified)
            row.message = QStringLiteral("уже настроен");
        if (job->identify && job->identify->error != LinkError::None)
            row.message = job->identify->message;
        settle(*job, row);
    }

    // Main thread: the ledger row, the printed line and the tally of one unit.
    void settle(const UnitJob& job, BatchRow row) {
        row.values = job.values;
        ++m_done;
        LedgerRecord record =
            settingsRow(m_stamp, row, job.ran ? &job.change : nullptr, job.wanted);
        bool recorded = false;
        if (!m_ledgerBroken) {
            QString error;
            recorded = m_ledger->record(record, &error);
            if (!recorded)
                ledgerFailed(error);
        }
        if (!recorded)
            row.message = QStringLiteral("не записан в журнал");
        if (row.result == BatchResult::Verified && recorded) {
            ++m_passed;
            m_setUp << printable(row.entry.info.serialNumber);
        } else if (row.result == BatchResult::Different) {
            ++m_different;
        } else {
            ++m_failed;
        }
        m_worst = std::max(m_worst, exitCodeOf(row.result));
        printLine(row, job.wanted);
        if (m_cl.count && m_done >= *m_cl.count)
            stop();
        else if (m_stopping)
            stop();
    }

    void printLine(const BatchRow& row, const SettingsValues& wanted) {
        const QDateTime now = QDateTime::currentDateTime();
        const std::optional<int64_t> address = wanted.get(SettingsField::Address);
        if (m_cl.json) {
            QJsonObject o = changeJson(row);
            o.insert(QStringLiteral("time"), isoTimeText(now));
            if (address)
                o.insert(QStringLiteral("address"), qint64(*address));
            writeJson(m_context.out, o, true);
        } else {
            QString detail;
            for (const QString& part : {row.message, differenceList(row.mismatches)})
                if (!part.isEmpty())
                    detail += QStringLiteral("; ") + part;
            m_context.out << QStringLiteral("%1  %2  адрес %3  %4%5\n")
                                 .arg(now.toString(QStringLiteral("HH:mm:ss")),
                                      printable(row.entry.info.serialNumber),
                                      address ? QString::number(*address) : QStringLiteral("—"),
                                      resultText(row.result), detail);
        }
        m_context.out.flush();
    }

    // The ledger is what production keeps: once a record is lost, no further unit is taken.
    void ledgerFailed(const QString& error) {
        m_ledgerBroken = true;
        fail(m_context, ExitNotRecorded,
             QStringLiteral("журнал не записан: %1; %2")
                 .arg(error, m_setUp.isEmpty() ? QStringLiteral("ни один модуль ещё не настроен")
                                               : QStringLiteral("уже настроены модули: %1")
                                                     .arg(m_setUp.join(QStringLiteral(", ")))));
        stop();
    }

    void stop() {
        m_stopping = true;
        if (m_jobs.empty() && m_pending == 0)
            m_loop.quit();
    }

    void printSummary() {
        if (m_cl.json) {
            writeJson(m_context.out,
                      QJsonObject{{QStringLiteral("summary"),
                                   QJsonObject{{QStringLiteral("passed"), m_passed},
                                               {QStringLiteral("different"), m_different},
                                               {QStringLiteral("failed"), m_failed},
                                               {QStringLiteral("interrupted"), m_interrupted}}}},
                      true);
        } else {
            m_context.out << QStringLiteral("Итого: прошли %1, отличаются %2, не прошли %3\n")
                                 .arg(m_passed)
                                 .arg(m_different)
                                 .arg(m_failed);
        }
        m_context.out.flush();
    }

    // The worst unit's code; else 130 when stopped before --count units; else 0.
    int exitCode() const {
        if (m_ledgerBroken)
            return ExitNotRecorded;
        if (m_worst != ExitDone)
            return m_worst;
        const bool countDone = m_cl.count && m_done >= *m_cl.count;
        return m_interrupted && !countDone ? int(ExitInterrupted) : int(ExitDone);
    }

    const CommandLine& m_cl;
    KorlctlContext& m_context;
    const SettingsValues m_profile;
    const std::shared_ptr<UnitValues> m_units;
    const std::unique_ptr<Ledger> m_ledger;
    LedgerStamp m_stamp; // what every row of this run shares
    IdentifyTiming m_identifyTiming;

    // Main thread only.
    QObject m_receiver;               // where the watcher's and the timers' calls arrive
    std::mutex m_finishedMutex;       // guards m_finished, shared with the workers
    std::vector<uint64_t> m_finished; // ids of jobs whose workers are done
    QEventLoop m_loop;
    std::map<uint64_t, std::unique_ptr<UnitJob>> m_jobs; // units in progress
    uint64_t m_nextJob = 0;
    std::set<std::string> m_present; // instance ids at the last scan: a plug-in is new once
    bool m_stopping = false;
    bool m_interrupted = false;
    bool m_ledgerBroken = false;
    int m_pending = 0; // units waiting to be opened again
    int m_done = 0, m_passed = 0, m_different = 0, m_failed = 0;
    int m_worst = ExitDone;
    QStringList m_setUp; // serials that passed, for the message when the ledger fails
};

} // namespace

int runStation(const CommandLine& cl, KorlctlContext& context) {
    if (cl.arguments.size() != 1)
        return fail(context, ExitBadInput, QStringLiteral("station: укажите один файл профиля"));
    if (cl.seconds && !cl.identify)
        return fail(context, ExitBadInput, QStringLiteral("--seconds применяется с --identify"));
    const QString file = cl.arguments.front();
    // Everything is checked before the first unit is taken.
    QByteArray bytes;
    QString error;
    if (!readInputFile(file, MaxProfileFileSize, &bytes, &error))
        return fail(context, ExitBadInput, error);
    SettingsValues profile;
    try {
        profile = parseProfile(bytes, file);
    } catch (const ProfileError& e) {
        return fail(context, ExitBadInput, e.message());
    }
    std::shared_ptr<UnitValues> units;
    if (const int code = unitValuesOf(cl, context, &units))
        return code;
    std::unique_ptr<Ledger> ledger =
        Ledger::open(ledgerAddressOf(cl), &error, context.ledgerBusyTimeoutMs);
    if (!ledger)
        return fail(context, ExitBadInput, error);
    Station station(cl, context, std::move(profile), file, bytes, std::move(units),
                    std::move(ledger));
    return station.run();
}

} // namespace korlctl
