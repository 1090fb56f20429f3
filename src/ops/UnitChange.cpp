#include "UnitChange.h"

#include <thread>

namespace ops {

UnitChange changeUnit(StatusExchange& link, const ModuleEntry& entry, const SettingsValues& wanted,
                      const ReadBackTiming& timing, const std::atomic<bool>* stop,
                      LedgerRecorder& ledger, const LedgerStamp& stamp, const StepWait& wait) {
    SettingsChange steps(link, wanted, timing);
    while (!steps.done()) {
        if (steps.readyAt() > StepClock::now()) {
            if (wait)
                wait(steps.readyAt());
            else
                std::this_thread::sleep_until(steps.readyAt());
        }
        steps.begin(stop);
        if (!steps.done())
            steps.end();
    }
    UnitChange out;
    out.change = steps.result();
    out.report = reportOf(entry, out.change);
    out.recorded =
        ledger.record({settingsRow(stamp, out.report, &out.change, wanted)}, &out.ledgerError);
    return out;
}

} // namespace ops
