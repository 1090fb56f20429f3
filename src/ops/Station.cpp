#include "Station.h"

#include "DeviceWatcher.h"
#include "LedgerRecord.h"
#include "PrintableText.h"
#include "SerialKey.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <thread>

namespace ops {

namespace {

// A worker's wake-up of the station's thread: a unit is done.
const QEvent::Type WakeEvent = QEvent::Type(QEvent::User + 1);

// A blocking piece of work (the identify blink, which holds its module for seconds) run on a
// thread of its own, so that it holds up no other unit of its worker. The worker only looks at
// it between its rounds; the thread ends within the link's limits, at once once `stop` is set.
class BlockingSteps : public UnitSteps {
public:
    explicit BlockingSteps(std::function<void()> work)
        : m_thread([this, work = std::move(work)] {
              work();
              m_ended = true;
          }) {}
    ~BlockingSteps() override {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool done() const override { return m_ended; }
    StepClock::time_point readyAt() const override {
        return StepClock::now() + std::chrono::milliseconds(10);
    }
    void begin(const std::atomic<bool>*) override {}
    void end() override {}

private:
    std::atomic<bool> m_ended{false};
    std::thread m_thread;
};

// "address=40, speed=9600": a unit's own values for its line.
QString keyValueList(const SettingsValues& values) {
    UnitAssignment unit;
    unit.overrides = values;
    QStringList items;
    const QMap<QString, QString> reported = unit.reported();
    for (auto it = reported.cbegin(); it != reported.cend(); ++it)
        items << it.key() + QLatin1Char('=') + it.value();
    return items.isEmpty() ? QStringLiteral("—") : items.join(QStringLiteral(", "));
}

} // namespace

// One unit at the station. The owner fills it in before submit() and reads it after the
// hand-back; the worker in between.
struct Station::Job : UnitSteps {
    ModuleSession session;
    SettingsValues wanted;
    SettingsValues values; // the unit's own
    bool again = false;
    QString note;  // how its values were chosen, when that needs saying
    QString rowId; // of its pending row, which its result completes
    bool identify = false;
    IdentifyTiming identifyTiming;
    const std::atomic<bool>* interrupted = nullptr;
    ReadBackTiming readBack;

    std::optional<SettingsChangeSteps> change;
    std::unique_ptr<BlockingSteps> blink;
    std::optional<IdentifyResult> identified;

    UnitSteps& current() {
        return blink ? static_cast<UnitSteps&>(*blink) : static_cast<UnitSteps&>(*change);
    }
    const UnitSteps& current() const {
        return blink ? static_cast<const UnitSteps&>(*blink)
                     : static_cast<const UnitSteps&>(*change);
    }
    bool done() const override { return current().done() && (blink || !blinkWanted()); }
    StepClock::time_point readyAt() const override {
        return blinkWanted() && !blink ? StepClock::time_point::min() : current().readyAt();
    }
    void begin(const std::atomic<bool>* stop) override {
        if (blinkWanted() && !blink) {
            // The change is verified: the unit blinks so that the operator finds it.
            blink = std::make_unique<BlockingSteps>([this] {
                identified = identifyModule(*session.link, identifyTiming, interrupted);
            });
            return;
        }
        current().begin(stop);
    }
    void end() override { current().end(); }

private:
    bool blinkWanted() const { return identify && change->done() && change->result().verified(); }
};

Station::Station(Environment& environment, StationPlan plan, std::unique_ptr<LedgerRecorder> ledger)
    : m_environment(environment), m_plan(std::move(plan)), m_ledger(std::move(ledger)),
      m_before(m_plan.stamp.profileName) {
    // A unit under way is finished when the station is stopped, so that no unit is left half set
    // up: its change is given no stop flag (only a blink ends early).
    m_pool = std::make_unique<UnitPool>(nullptr, m_plan.pool, [this] {
        // Posted from a worker; it only wakes the owner, which takes the units from the pool.
        QMetaObject::invokeMethod(
            &m_receiver, [this] { collect(); }, Qt::QueuedConnection);
    });
}

bool Station::Receiver::event(QEvent* event) {
    if (event->type() != WakeEvent)
        return QObject::event(event);
    m_station.collect();
    return true;
}

Station::~Station() {
    // The workers first: they hold the jobs' links.
    m_pool.reset();
}

void Station::start() {
    std::unique_ptr<DeviceWatcher> watcher = m_environment.backend.createWatcher();
    QObject::connect(watcher.get(), &DeviceWatcher::devicesChanged, &m_receiver,
                     [this] { scan(); });
    m_watcher = std::move(watcher);
    // Units already plugged in when the station starts are set up as well.
    QTimer::singleShot(0, &m_receiver, [this] { scan(); });
}

void Station::scan() {
    const std::vector<ModuleEntry> attached = attachedModules(m_environment.backend);
    std::set<std::string> present;
    for (const ModuleEntry& entry : attached) {
        present.insert(entry.info.instanceId);
        if (m_present.count(entry.info.instanceId) || m_stopping || countReached())
            continue;
        // Values of its own are found by the serial: two modules plugged in with one serial
        // would be taken for one unit, and both given its address.
        const QString twins = m_plan.units ? sameSerialMessage(attached, entry) : QString();
        if (twins.isEmpty())
            take(entry, true);
        else
            refuse(entry, twins);
    }
    dropHeld(&present, QStringLiteral("модуль отключён до начала настройки; ничего не отправлено"));
    m_present = std::move(present);
}

bool Station::countReached() const {
    return m_plan.count &&
           m_done + m_pending + int(m_jobs.size()) + int(m_held.size()) >= *m_plan.count;
}

void Station::take(const ModuleEntry& entry, bool retry) {
    // A line's database out of reach for long: rows are kept, but no more units pile up on them.
    if (m_plan.maxUnsent > 0) {
        const std::optional<qint64> unsent = m_ledger->unsentRows();
        if (unsent && *unsent >= m_plan.maxUnsent)
            return refuse(entry, QStringLiteral("новые модули не принимаются: записей журнала, не "
                                                "отправленных на сервер линии, %1 (предел "
                                                "%2); ничего не отправлено")
                                     .arg(*unsent)
                                     .arg(m_plan.maxUnsent));
    }
    auto job = std::make_unique<Job>();
    QString message;
    const OpError error = openSession(entry, m_environment, &job->session, &message);
    if ((error == OpError::CannotOpen || error == OpError::NoAccess) && retry) {
        ++m_pending;
        QTimer::singleShot(OpenRetryMs, &m_receiver, [this, entry] {
            --m_pending;
            if (m_stopping)
                return stopIfIdle();
            take(entry, false);
        });
        return;
    }
    if (error != OpError::None) {
        UnitReport report;
        report.entry = entry;
        report.error = error;
        report.message = message;
        settle(*job, report);
        return;
    }
    QString refusal;
    if (!chooseValues(*job, &refusal)) {
        // Its lock goes with the job; nothing was sent.
        refuse(entry, refusal);
        return;
    }
    if (m_plan.holdEachUnit) {
        m_held.push_back(std::move(job));
        if (unitHeld)
            unitHeld(m_held.back()->session.entry, m_held.back()->wanted);
        return;
    }
    begin(std::move(job));
}

void Station::begin(std::unique_ptr<Job> job) {
    const ModuleEntry entry = job->session.entry;
    // Before the first byte goes to the unit, its row is committed as pending: a station that
    // ends mid-unit (a crash, a power cut, kill -9) leaves what the unit was to be sent.
    QList<LedgerRecord> pending{pendingRow(m_plan.stamp, entry, settingsJsonText(job->wanted))};
    QString pendingError;
    if (m_ledgerBroken || !m_ledger->recordPending(&pending, &pendingError)) {
        if (!m_ledgerBroken)
            ledgerLost(pendingError, {});
        UnitReport report;
        report.entry = entry;
        report.error = OpError::LedgerUnavailable;
        report.message = QStringLiteral("ничего не отправлено");
        settle(*job, report);
        return;
    }
    job->rowId = pending.front().rowId;
    job->identify = m_plan.identify;
    job->identifyTiming = m_plan.identifyTiming;
    job->interrupted = m_environment.interrupted;
    job->change.emplace(*job->session.link, job->wanted, m_environment.readBack);
    const uint64_t id = m_nextJob++;
    Job* unit = job.get();
    m_jobs.emplace(id, std::move(job));
    if (unitStarted)
        unitStarted(unit->session.entry, unit->wanted);
    m_pool->submit(id, unit);
}

std::vector<ModuleEntry> Station::heldUnits() const {
    std::vector<ModuleEntry> entries;
    for (const auto& job : m_held)
        entries.push_back(job->session.entry);
    return entries;
}

bool Station::goAhead(const std::string& instanceId) {
    for (auto it = m_held.begin(); it != m_held.end(); ++it) {
        if ((*it)->session.entry.info.instanceId != instanceId)
            continue;
        std::unique_ptr<Job> job = std::move(*it);
        m_held.erase(it);
        begin(std::move(job));
        return true;
    }
    return false;
}

bool Station::refuseHeld(const std::string& instanceId, const QString& reason) {
    for (auto it = m_held.begin(); it != m_held.end(); ++it) {
        if ((*it)->session.entry.info.instanceId != instanceId)
            continue;
        std::unique_ptr<Job> job = std::move(*it);
        m_held.erase(it);
        refuseJob(*job, reason);
        return true;
    }
    return false;
}

void Station::dropHeld(const std::set<std::string>* present, const QString& reason) {
    for (size_t i = 0; i < m_held.size();) {
        if (present && present->count(m_held[i]->session.entry.info.instanceId)) {
            ++i;
            continue;
        }
        // Taken out before it is settled: settling may stop the station, which drops the rest.
        std::unique_ptr<Job> job = std::move(m_held[i]);
        m_held.erase(m_held.begin() + long(i));
        refuseJob(*job, reason);
    }
}

void Station::refuseJob(Job& job, const QString& reason) {
    UnitReport report;
    report.entry = job.session.entry;
    report.error = OpError::Refused;
    report.message = reason;
    settle(job, report);
}

void Station::refuse(const ModuleEntry& entry, const QString& reason) {
    Job job;
    UnitReport report;
    report.entry = entry;
    report.error = OpError::Refused;
    report.message = reason;
    settle(job, report);
}

bool Station::chooseValues(Job& job, QString* refusal) {
    const QString serial = serialKey(job.session.entry.info.serialNumber);
    QString error;
    // Read again for every unit: another station may share the ledger and the profile.
    if (!m_before.refresh(m_ledger->ledger(), &error)) {
        ledgerLost(error, {});
        *refusal = error;
        return false;
    }
    const std::optional<SettingsValues> earlier =
        serial.isEmpty() ? std::nullopt : m_before.ownValues(serial);
    // The unit this run already gave `address` to, when it is another (or has no serial).
    const auto givenToAnother = [&](int64_t address) -> const QString* {
        const auto given = m_given.find(address);
        if (given == m_given.end() || (!given->second.isEmpty() && given->second == serial))
            return nullptr;
        return &given->second;
    };
    job.again = earlier.has_value();
    if (m_plan.units && m_plan.units->lists(job.session.entry.info.serialNumber)) {
        // The file is what the operator gives today: its row wins over what the ledger kept.
        job.values = m_plan.units->assign(job.session.entry.info.serialNumber).overrides;
        if (earlier && settingsJsonText(*earlier) != settingsJsonText(job.values))
            job.note =
                QStringLiteral("по файлу значений, в журнале %1").arg(keyValueList(*earlier));
    } else if (earlier) {
        job.values = *earlier; // what it was given then is what it keeps
    } else if (m_plan.units) {
        const UnitAssignment unit =
            // Called here, on the owner's thread, under the values' own mutex.
            m_plan.units->assign(job.session.entry.info.serialNumber, [&](int64_t address) {
                return givenToAnother(address) || !m_before.holderOf(address, serial).isEmpty();
            });
        if (unit.refused) {
            *refusal = unit.reason;
            return false;
        }
        job.values = unit.overrides;
    }
    if (const std::optional<int64_t> address = job.values.get(SettingsField::Address)) {
        if (const QString* other = givenToAnother(*address)) {
            *refusal = QStringLiteral("адрес %1 в этом запуске уже отдан модулю %2")
                           .arg(*address)
                           .arg(other->isEmpty() ? QStringLiteral("без серийного номера")
                                                 : QStringLiteral("«%1»").arg(*other));
            return false;
        }
        m_given[*address] = serial;
    }
    job.wanted = m_plan.profile;
    for (const FieldInfo& info : settingsFields())
        if (const std::optional<int64_t> value = job.values.get(info.field))
            job.wanted.set(info.field, *value);
    return true;
}

void Station::collect() {
    for (uint64_t id : m_pool->takeFinished(false)) {
        const auto it = m_jobs.find(id);
        std::unique_ptr<Job> job = std::move(it->second);
        m_jobs.erase(it);
        UnitReport report = reportOf(job->session.entry, job->change->result());
        QStringList parts;
        if (!report.message.isEmpty())
            parts << report.message;
        if (job->again && report.verified())
            parts << QStringLiteral("уже настроен");
        if (!job->note.isEmpty())
            parts << job->note;
        report.message = parts.join(QStringLiteral("; "));
        if (job->identified &&
            (job->identified->error != LinkError::None || !job->identified->followed))
            report.message = job->identified->message;
        // The unit's handles close here; its lock goes with the job.
        settle(*job, report);
    }
}

void Station::settle(Job& job, UnitReport report) {
    report.values = job.values;
    ++m_done;
    StationUnit unit;
    unit.wanted = job.wanted;
    unit.again = job.again;
    unit.identify = job.identified;
    LedgerRecord row =
        settingsRow(m_plan.stamp, report, job.change ? &job.change->result() : nullptr, job.wanted);
    row.rowId = job.rowId;
    QString error;
    // What an earlier program left pending for this unit is settled by what it held before
    // this change; a failure leaves those rows pending, as they were.
    if (!m_ledgerBroken && job.change && job.change->result().beforeRead) {
        QString ignored;
        m_ledger->resolveLeftPending(report.entry.info.serialNumber, job.change->result().before,
                                     m_plan.stamp.command, {job.rowId}, &ignored);
    }
    if (!m_ledgerBroken)
        unit.recorded = m_ledger->record({row}, &error);
    if (!unit.recorded) {
        // A unit changed without its row is told as such, never as verified.
        if (report.verified() && report.changed) {
            report.error = OpError::NotRecorded;
            report.message = QStringLiteral("настроен, но не записан в журнал");
        } else {
            report.message = report.message.isEmpty()
                                 ? QStringLiteral("не записан в журнал")
                                 : report.message + QStringLiteral("; не записан в журнал");
        }
    }
    if (!unit.recorded && !m_ledgerBroken)
        ledgerLost(error, report.changed ? QStringList{moduleName(report.entry)} : QStringList{});
    unit.report = report;
    if (unitDone)
        unitDone(unit);
    if (countDone() || m_stopping)
        stop();
}

void Station::ledgerLost(const QString& error, const QStringList& changedWithoutRow) {
    m_ledgerBroken = true;
    if (ledgerFailed)
        ledgerFailed(error, changedWithoutRow);
    stop();
}

void Station::stop() {
    m_stopping = true;
    // A unit still waiting for its go-ahead has had nothing sent: it is not taken now.
    dropHeld(nullptr, QStringLiteral("остановлено до начала настройки; ничего не отправлено"));
    stopIfIdle();
}

void Station::stopIfIdle() {
    if (m_stopping && m_jobs.empty() && m_held.empty() && m_pending == 0 && !m_finishedSent) {
        m_finishedSent = true;
        if (finished)
            finished();
    }
}

QStringList Station::unitsInProgress() const {
    QStringList serials;
    for (const auto& [id, job] : m_jobs)
        serials << printable(job->session.entry.info.serialNumber);
    return serials;
}

} // namespace ops
