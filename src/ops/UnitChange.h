#pragma once
// One unit's settings changed and read back, and its ledger row written: what `set`, a single
// module's profile apply and the window's profile apply all do.
//
// Threads: on the thread that owns `link` and the ledger's connection (the main thread for every
// front-end today). `stop` may be set from elsewhere (a signal handler, a cancel button).
#include "LedgerRows.h"
#include "ModuleList.h"
#include "ReadBack.h"
#include "UnitReport.h"

#include <atomic>
#include <functional>

namespace ops {

struct UnitChange {
    UnitReport report;
    ChangeResult change;
    bool recorded = false;
    QString ledgerError; // why the row was not written
};

// `wanted` laid over the module's settings (only what differs is sent), read back until the
// module holds it or the limit passes, then its row (stamped `stamp`) goes to `ledger`. `own`:
// the part of `wanted` that is this unit's own (an address handed out, a values file's row).
UnitChange changeUnit(StatusExchange& link, const ModuleEntry& entry, const SettingsValues& wanted,
                      const ReadBackTiming& timing, const std::atomic<bool>* stop,
                      LedgerRecorder& ledger, const LedgerStamp& stamp, const StepWait& wait = {},
                      const SettingsValues& own = {});

} // namespace ops
