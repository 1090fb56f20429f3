#include "Batch.h"

#include "LedgerRecord.h"
#include "ModuleSession.h"
#include "SerialKey.h"
#include "UnitsBefore.h"

namespace ops {

namespace {

// One module of the batch: its session, what it is set to, and its result. The owner fills it
// in before submit() and reads it after the hand-back; the worker in between.
struct BatchUnit : SettingsChangeSteps {
    BatchUnit(ModuleSession& session, const SettingsValues& wanted, const ReadBackTiming& timing,
              const LedgerStamp& stamp, UnitReport& report, LedgerRecord& row)
        : SettingsChangeSteps(*session.link, wanted, timing), m_session(session), m_wanted(wanted),
          m_stamp(stamp), m_report(report), m_row(row) {}

    void finish() override {
        const SettingsValues values = m_report.values;
        m_report = reportOf(m_session.entry, result());
        m_report.values = values;
        // Built and stamped here, in parallel: the owner only writes the rows. It completes the
        // unit's pending row.
        const QString rowId = m_row.rowId;
        m_row = settingsRow(m_stamp, m_report, &result(), m_wanted);
        m_row.rowId = rowId;
        stampLedgerRecord(&m_row, m_stamp.clock);
        // Closed where it was used, so that closing 32 links does not queue up on the owner's
        // thread at the end. Its lock stays with the session until the batch ends.
        m_session.link.reset();
    }

private:
    ModuleSession& m_session;
    const SettingsValues& m_wanted;
    const LedgerStamp& m_stamp;
    UnitReport& m_report;
    LedgerRecord& m_row;
};

} // namespace

BatchOutcome applyToModules(Environment& environment, const std::vector<ModuleEntry>& modules,
                            const BatchPlan& plan, LedgerRecorder& ledger,
                            const std::function<void(size_t, const UnitReport&)>& unitDone) {
    const size_t n = modules.size();
    BatchOutcome outcome;
    outcome.reports.resize(n);
    std::vector<ModuleSession> sessions(n);
    // What each unit is set to: the profile, with the unit's own values over it.
    std::vector<SettingsValues> wanted(n, plan.profile);
    std::vector<LedgerRecord> rows(n);
    std::vector<std::unique_ptr<BatchUnit>> units(n);
    for (size_t i = 0; i < n; ++i)
        outcome.reports[i].entry = modules[i];

    // The addresses earlier runs of this profile gave other units are not handed out again.
    UnitsBefore before(plan.stamp.profileName);
    QString beforeError;
    const bool beforeRead = !plan.units || before.refresh(ledger.ledger(), &beforeError);

    // Declared after everything its workers touch, so that its destructor (which joins them)
    // runs first should anything below return early.
    QSet<QString> leftPending; // serials with rows that ended programs left pending
    UnitPool pool(environment.interrupted, plan.pool);
    size_t handled = 0;
    const auto settle = [&](const std::vector<size_t>& ready) {
        QList<LedgerRecord> written;
        QString error;
        for (size_t i : ready) {
            written << (units[i] ? rows[i]
                                 : settingsRow(plan.stamp, outcome.reports[i], nullptr, wanted[i]));
            // What an earlier program left pending for this unit is settled by what it held
            // before this change; a failure leaves those rows pending, as they were.
            if (units[i] && units[i]->result().beforeRead &&
                leftPending.contains(serialKey(modules[i].info.serialNumber)))
                ledger.resolveLeftPending(modules[i].info.serialNumber, units[i]->result().before,
                                          plan.stamp.command, {rows[i].rowId}, &error);
        }
        if (!ledger.record(written, &error)) {
            outcome.ledgerError = error;
            for (size_t i : ready)
                if (outcome.reports[i].changed)
                    outcome.notRecorded << moduleName(outcome.reports[i].entry);
        }
        if (unitDone)
            for (size_t i : ready)
                unitDone(i, outcome.reports[i]);
        handled += ready.size();
    };
    const auto collect = [&](bool wait) {
        std::vector<size_t> ready;
        for (uint64_t id : pool.takeFinished(wait))
            ready.push_back(size_t(id));
        if (!ready.empty())
            settle(ready);
    };

    // Locks and handles are taken here, where the backend may open devices.
    std::vector<size_t> opened, leftAlone;
    for (size_t i = 0; i < n; ++i) {
        UnitReport& report = outcome.reports[i];
        const OpError error = openSession(modules[i], environment, &sessions[i], &report.message);
        if (error != OpError::None)
            report.error = error;
        // Each unit's own values, handed out in the order of the list: the first unit opened
        // gets the first address. A unit without values is refused and sent nothing.
        if (plan.units && sessions[i].link) {
            const QString serial = modules[i].info.serialNumber;
            UnitAssignment unit;
            const QString twins = sameSerialMessage(modules, modules[i]);
            if (!twins.isEmpty() || !beforeRead) {
                unit.refused = true;
                unit.reason = beforeRead ? twins : beforeError;
            } else {
                // Called here, on the calling thread, under the values' own mutex.
                unit = plan.units->assign(serial, [&](int64_t address) {
                    return !before.holderOf(address, serialKey(serial)).isEmpty();
                });
            }
            if (unit.refused) {
                report.error = OpError::Refused;
                report.message = unit.reason;
                sessions[i].link.reset();
            } else {
                wanted[i] = unit.over(plan.profile);
                report.values = unit.overrides;
            }
        }
        // Rows of units left alone go in once the others are under way.
        (sessions[i].link ? opened : leftAlone).push_back(i);
    }
    // What ended programs left pending, read before this batch's own rows go in.
    QString ignored;
    ledger.pendingSerials(&leftPending, &ignored);
    // Before the first byte goes to any unit, every unit's row is committed as pending, in one
    // transaction: a program that ends mid-batch (a crash, a power cut, kill -9) leaves what
    // each unit was to be sent. A ledger that takes none of them sends nothing.
    QList<LedgerRecord> pending;
    for (size_t i : opened)
        pending << pendingRow(plan.stamp, modules[i], settingsJsonText(wanted[i]));
    QString pendingError;
    if (!ledger.recordPending(&pending, &pendingError)) {
        outcome.ledgerError = pendingError;
        for (size_t i : opened) {
            outcome.reports[i].error = OpError::LedgerUnavailable;
            outcome.reports[i].message = pendingError;
            sessions[i].link.reset();
        }
        if (unitDone)
            for (size_t i = 0; i < n; ++i)
                unitDone(i, outcome.reports[i]);
        return outcome;
    }
    for (qsizetype k = 0; k < pending.size(); ++k) {
        const size_t i = opened[size_t(k)];
        rows[i].rowId = pending[k].rowId;
        units[i] = std::make_unique<BatchUnit>(sessions[i], wanted[i], environment.readBack,
                                               plan.stamp, outcome.reports[i], rows[i]);
        pool.submit(i, units[i].get());
    }
    if (!leftAlone.empty())
        settle(leftAlone);
    while (handled < n)
        collect(true);
    return outcome;
}

} // namespace ops
