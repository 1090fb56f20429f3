#include "UnitChange.h"

namespace ops {

UnitChange changeUnit(StatusExchange& link, const ModuleEntry& entry, const SettingsValues& wanted,
                      const ReadBackTiming& timing, const std::atomic<bool>* stop,
                      LedgerRecorder& ledger, const LedgerStamp& stamp, const StepWait& wait,
                      const SettingsValues& own) {
    UnitChange out;
    // Before the first byte goes to the unit, its row is committed as pending: a program that
    // ends mid-change (a crash, a power cut, kill -9) leaves what it was to send.
    QList<LedgerRecord> pending{pendingRow(stamp, entry, settingsJsonText(wanted))};
    if (!ledger.recordPending(&pending, &out.ledgerError)) {
        out.report.entry = entry;
        out.report.error = OpError::LedgerUnavailable;
        out.report.message = out.ledgerError;
        return out;
    }
    SettingsChange steps(link, wanted, timing);
    runSteps(steps, stop, wait);
    out.change = steps.result();
    out.report = reportOf(entry, out.change);
    out.report.values = own; // named in its row, so that later runs know what it was given
    // What an earlier program left pending for this unit is settled by what it held before
    // this change; a failure to do so leaves those rows as they were, this unit's row still
    // goes in.
    QString ignored;
    if (out.change.beforeRead)
        ledger.resolveLeftPending(entry.info.serialNumber, out.change.before, stamp.command,
                                  {pending.front().rowId}, &ignored);
    LedgerRecord row = settingsRow(stamp, out.report, &out.change, wanted);
    row.rowId = pending.front().rowId;
    out.recorded = ledger.record({row}, &out.ledgerError);
    return out;
}

} // namespace ops
