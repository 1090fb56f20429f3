#pragma once
// The result of one operation on one unit, as every front-end reports it: how it ended, what
// came back different, and whether anything reached the module.
#include "ModuleList.h"
#include "OpError.h"
#include "ReadBack.h"
#include "SettingsFields.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace ops {

struct UnitReport {
    ModuleEntry entry;
    OpError error = OpError::None; // None: verified
    std::vector<Mismatch> mismatches;
    QString message;      // why, for the results that are errors
    bool changed = false; // a changing command went to the module
    // Only the fields this unit got of its own (an address handed out, a values file's row).
    SettingsValues values;

    bool verified() const { return error == OpError::None; }
};

// The report of one module after a change: verified, different, no answer, unplugged or
// interrupted, and whether anything was sent.
UnitReport reportOf(const ModuleEntry& entry, const ChangeResult& change);

// A unit's result for files and machine output: "verified", "different", "no-answer", ...;
// an interruption before anything was sent is "not-started".
QString resultCode(const UnitReport& report);
// The same in Russian, for people.
QString resultText(const UnitReport& report);
// Every text resultText can give (for the width of a column printed before the first result).
QStringList allResultTexts();

// "settings.address (отправлено 8, прочитано 3); …": a unit's differences in one line, for a
// table, a record and the ledger.
QString differenceList(const std::vector<Mismatch>& mismatches);

} // namespace ops
