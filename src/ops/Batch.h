#pragma once
// A profile applied to several modules at once (or one): each gets the profile with its own
// values over it (an address handed out, a values file's row), is read back, and has its ledger
// row written as soon as it is done.
//
// Threads: applyToModules runs on the thread that may open devices and that owns the ledger
// (the main thread): it opens each module there, hands it to the pool's workers at once, and
// writes each finished unit's row and calls `unitDone` there. Rows of units finished while the
// ledger was busy go in one transaction: each commit waits for the disk, and one per module
// would hold a large batch up for longer than the modules.
#include "Environment.h"
#include "LedgerRows.h"
#include "ModuleList.h"
#include "UnitPool.h"
#include "UnitReport.h"
#include "UnitValues.h"

#include <functional>
#include <memory>
#include <vector>

namespace ops {

struct BatchPlan {
    SettingsValues profile;
    std::shared_ptr<UnitValues> units; // null: no values of their own
    LedgerStamp stamp;
    PoolLimits pool;
};

struct BatchOutcome {
    std::vector<UnitReport> reports; // in the order of the modules given
    QString ledgerError;             // the last ledger write that failed, if any
    QStringList notRecorded;         // units changed whose rows were not written (printable)
};

// `unitDone(index, report)`: a unit is done and its row written (or not: outcome.ledgerError);
// called on the calling thread in the order units finish (may be null).
BatchOutcome applyToModules(Environment& environment, const std::vector<ModuleEntry>& modules,
                            const BatchPlan& plan, LedgerRecorder& ledger,
                            const std::function<void(size_t, const UnitReport&)>& unitDone);

} // namespace ops
