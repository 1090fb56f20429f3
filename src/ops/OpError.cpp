/*
 * Translates between OpError values and their text identifiers through one table, searched in both
 * directions and also used to list the values. A value added to the enum needs a row here, in the
 * same place as in the enum, since allOpErrors() returns the table's order.
 */
#include "OpError.h"

namespace ops {

namespace {
struct Named {
    OpError error;
    const char* id;
};
// The identifiers are part of korlctl's --json and the service's protocol: never rename one.
constexpr Named Names[] = {
    {OpError::None, "none"},
    {OpError::NoModule, "no-module"},
    {OpError::Ambiguous, "ambiguous"},
    {OpError::InUse, "in-use"},
    {OpError::CannotOpen, "cannot-open"},
    {OpError::NoAccess, "no-access"},
    {OpError::NoAnswer, "no-answer"},
    {OpError::Unplugged, "unplugged"},
    {OpError::Different, "different"},
    {OpError::Refused, "refused"},
    {OpError::Interrupted, "interrupted"},
    {OpError::BadInput, "bad-input"},
    {OpError::LedgerUnavailable, "ledger-unavailable"},
    {OpError::NotRecorded, "not-recorded"},
    {OpError::NotFollowed, "not-followed"},
};
} // namespace

QString opErrorId(OpError error) {
    for (const Named& n : Names)
        if (n.error == error)
            return QLatin1String(n.id);
    // Reached by a value without a row, which then reads the same as None.
    return QStringLiteral("none");
}

std::optional<OpError> opErrorFromId(const QString& id) {
    for (const Named& n : Names)
        if (id == QLatin1String(n.id))
            return n.error;
    // An unknown id stays apart from "none", which gives OpError::None.
    return std::nullopt;
}

std::vector<OpError> allOpErrors() {
    std::vector<OpError> errors;
    for (const Named& n : Names)
        errors.push_back(n.error);
    return errors;
}

} // namespace ops
