#pragma once
// A production line's station: every module plugged in is set up from the profile with its own
// values, verified, and entered in the ledger, until stopped or a count of units is reached. The
// front-end shows each unit as it is done; nothing here prints.
//
// Threads:
//   - The owner's thread (the main thread) runs the event loop. It owns the device watcher, the
//     backend's enumerate and open (which the backend allows there only), the ledger (one Qt SQL
//     connection, which only the thread that opened it may use) and every unit's lifetime; every
//     callback below runs there.
//   - The units are set up by the workers of one UnitPool, as a batch's are. A worker hands a
//     finished unit back through the pool's mutex and posts a plain event to the owner's thread
//     that only wakes it (the event carries nothing; the hand-over is the pool's, where
//     ThreadSanitizer sees it), so a unit's result is shown at once. An event still posted when
//     the station is gone is dropped with its receiver.
//   - stop() takes no new units and refuses those held for a go-ahead (nothing was sent to
//     them); the units under way are finished (a unit is not left half set
//     up), within the link's and read-back's limits, then `finished` runs. The environment's
//     interruption flag ends only a blink early.
#include "Environment.h"
#include "Identify.h"
#include "LedgerRows.h"
#include "ModuleList.h"
#include "ModuleSession.h"
#include "UnitPool.h"
#include "UnitReport.h"
#include "UnitsBefore.h"
#include "UnitValues.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ops {

struct StationPlan {
    SettingsValues profile;
    std::shared_ptr<UnitValues> units; // null: no values of their own
    LedgerStamp stamp;
    std::optional<int> count; // stop after this many units
    bool identify = false;    // each unit verified blinks its lamp
    IdentifyTiming identifyTiming;
    PoolLimits pool;
    // No new unit is taken while this many rows wait to be forwarded to the line's database
    // (0: never stop for that).
    qint64 maxUnsent = 0;
    // Each unit waits once its values are chosen, opened and locked but with nothing sent, until
    // the front-end lets it go (goAhead) or refuses it (refuseHeld): a label to be checked
    // first. korlctl's station never holds.
    bool holdEachUnit = false;
};

struct StationUnit {
    UnitReport report;
    SettingsValues wanted; // what it was set to (the profile with its own values)
    bool again = false;    // set up before with values of its own, verified with them again
    bool recorded = false; // its ledger row is written
    std::optional<IdentifyResult> identify;
};

class Station {
public:
    // How long a unit that could not be opened at once is given before the second try: the
    // system announces a device before its access rights are in place.
    static constexpr int OpenRetryMs = 500;

    Station(Environment& environment, StationPlan plan, std::unique_ptr<LedgerRecorder> ledger);
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // A unit is taken and its change begins: `wanted` is what it is to be set to (its own
    // address among it). Its unitDone follows.
    std::function<void(const ModuleEntry& entry, const SettingsValues& wanted)> unitStarted;
    std::function<void(const StationUnit&)> unitDone;
    // A unit waits for its go-ahead (holdEachUnit): nothing has been sent to it.
    std::function<void(const ModuleEntry& entry, const SettingsValues& wanted)> unitHeld;
    // The ledger could not be written: no further unit is taken. `changedWithoutRow` names the
    // unit whose row was lost although it was changed (printable), if any; its unitDone follows.
    std::function<void(const QString& error, const QStringList& changedWithoutRow)> ledgerFailed;
    // Stopped, and every unit taken is done.
    std::function<void()> finished;

    // Starts watching: units already plugged in are taken too, once the event loop runs.
    void start();
    void stop();
    bool stopping() const { return m_stopping; }
    // Units settled so far (set up, refused or failed).
    int unitsDone() const { return m_done; }
    bool countDone() const { return m_plan.count && m_done >= *m_plan.count; }
    QString ledgerName() const { return m_ledger->displayName(); }
    // The ledger rows go to (for its forwarding: unsentRows(), forwarding()); owner's thread.
    LedgerRecorder& ledger() { return *m_ledger; }
    // The ledger's rows not yet forwarded to the line's database; none when it is not forwarded.
    std::optional<qint64> unsentRows() { return m_ledger->unsentRows(); }
    qint64 maxUnsent() const { return m_plan.maxUnsent; }
    const LedgerStamp& stamp() const { return m_plan.stamp; }
    // Serials of units still being set up (printable).
    QStringList unitsInProgress() const;
    // The units waiting for their go-ahead, the first plugged in first.
    std::vector<ModuleEntry> heldUnits() const;
    // The held unit of this plug-in (an instance id) is set up now; false when none waits.
    bool goAhead(const std::string& instanceId);
    // The held unit is refused with `reason` (Russian, printable) in its row, nothing sent.
    bool refuseHeld(const std::string& instanceId, const QString& reason);

private:
    struct Job;
    void scan();
    bool countReached() const;
    void take(const ModuleEntry& entry, bool retry);
    void begin(std::unique_ptr<Job> job);
    // Held units settled as refused, nothing sent; those no longer plugged in, or all.
    void dropHeld(const std::set<std::string>* present, const QString& reason);
    void refuse(const ModuleEntry& entry, const QString& reason);
    // A unit opened and given its values, refused before anything is sent (its lock goes
    // with it).
    void refuseJob(Job& job, const QString& reason);
    bool chooseValues(Job& job, QString* refusal);
    void collect();
    void settle(Job& job, UnitReport report);
    void stopIfIdle();
    // The ledger failed: said once, and no further unit is taken.
    void ledgerLost(const QString& error, const QStringList& changedWithoutRow);

    Environment& m_environment;
    const StationPlan m_plan;
    const std::unique_ptr<LedgerRecorder> m_ledger;

    // Where the watcher's and the timers' calls arrive, and the pool's wake-ups.
    class Receiver : public QObject {
    public:
        explicit Receiver(Station& station) : m_station(station) {}
        bool event(QEvent* event) override;

    private:
        Station& m_station;
    };
    Receiver m_receiver{*this};
    std::unique_ptr<QObject> m_watcher;
    std::map<uint64_t, std::unique_ptr<Job>> m_jobs; // units in progress
    std::vector<std::unique_ptr<Job>> m_held;        // units waiting to go ahead, in order
    uint64_t m_nextJob = 0;
    std::set<std::string> m_present; // instance ids at the last scan: a plug-in is new once
    bool m_stopping = false;
    bool m_ledgerBroken = false;
    bool m_finishedSent = false;
    int m_pending = 0; // units waiting to be opened again
    UnitsBefore m_before;
    // Addresses this run has given, and to which serial (empty: a unit without one).
    std::map<int64_t, QString> m_given;
    int m_done = 0;
    // Last: its destructor joins the workers before anything they touch goes.
    std::unique_ptr<UnitPool> m_pool;
};

} // namespace ops
