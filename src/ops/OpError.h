#pragma once
// How an operation on a module ended, for every front-end alike. Each value has a stable
// identifier ("in-use", "no-answer", ...) that scripts and clients branch on; the front-ends
// turn it into their own terms (korlctl: an exit code) and say the Russian message beside it.
#include <QString>

#include <optional>
#include <vector>

namespace ops {

enum class OpError {
    None,
    NoModule,          // no module attached, or none by the name given
    Ambiguous,         // several modules answer to the choice: a name is needed
    InUse,             // another program holds the module
    CannotOpen,        // the module is there but does not open
    NoAccess,          // the module is there but this user may not open it
    NoAnswer,          // the module stopped answering
    Unplugged,         // the module went away during the operation
    Different,         // read back other than sent
    Refused,           // refused before anything was sent (no values for this unit, a bad value)
    Interrupted,       // stopped (Ctrl+C, SIGTERM, a cancel) before it was done
    BadInput,          // a bad request: nothing was sent
    LedgerUnavailable, // the ledger cannot be opened or written: nothing was sent
    NotRecorded,       // a unit was changed but its ledger row was not written
    NotFollowed,       // the module answers a command but its status shows it was not carried out
};

// "none", "no-module", "ambiguous", "in-use", ...
QString opErrorId(OpError error);
std::optional<OpError> opErrorFromId(const QString& id);
// Every value, in declaration order (for tables and documentation).
std::vector<OpError> allOpErrors();

} // namespace ops
