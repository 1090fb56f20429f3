#include "Batch.h"

#include "LedgerRecord.h"
#include "ModuleSession.h"
#include "PrintableText.h"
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
        // Built and stamped here, in parallel: the owner only writes the rows.
        m_row = settingsRow(m_stamp, m_report, &result(), m_wanted);
        stampLedgerRecord(&m_row);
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
    UnitPool pool(environment.interrupted, plan.pool);
    size_t handled = 0;
    const auto settle = [&](const std::vector<size_t>& ready) {
        QList<LedgerRecord> written;
        for (size_t i : ready)
            written << (units[i] ? rows[i]
                                 : settingsRow(plan.stamp, outcome.reports[i], nullptr, wanted[i]));
        QString error;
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

    // Locks and handles are taken here, where the backend may open devices; each module opened
    // is handed over at once.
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
                    return !before.holderOf(address, printable(serial)).isEmpty();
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
        if (!sessions[i].link) {
            settle({i});
            continue;
        }
        units[i] = std::make_unique<BatchUnit>(sessions[i], wanted[i], environment.readBack,
                                               plan.stamp, report, rows[i]);
        pool.submit(i, units[i].get());
        // Units already done are written while the rest are still being opened.
        collect(false);
    }
    while (handled < n)
        collect(true);
    return outcome;
}

} // namespace ops
