/*
 * Keeps one entry per unit in a map and overwrites it at each operation, so the counts are
 * computed from last results while operations are counted apart.
 */
#include "StationTally.h"

namespace ops {

void StationTally::add(const UnitReport& report, bool recorded) {
    ++m_operations;
    const QString& serial = report.entry.info.serialNumber;
    // A unit without a serial is known by its path alone; the prefixes keep the two apart.
    const QString key =
        serial.isEmpty() ? QStringLiteral("path:") + QString::fromStdString(report.entry.info.path)
                         : QStringLiteral("serial:") + serial;
    Last& last = m_last[key];
    last.error = report.error;
    // A verified unit whose row was not written falls through to Failed, yet its last error stays
    // None, so lastErrors() alone does not tell it from a passed one.
    if (report.verified() && recorded)
        last.outcome = Outcome::Passed;
    else if (report.error == OpError::Different)
        last.outcome = Outcome::Different;
    else
        last.outcome = Outcome::Failed;
}

int StationTally::count(Outcome outcome) const {
    int n = 0;
    for (const auto& [key, last] : m_last)
        n += last.outcome == outcome;
    return n;
}

std::vector<OpError> StationTally::lastErrors() const {
    std::vector<OpError> errors;
    for (const auto& [key, last] : m_last)
        errors.push_back(last.error);
    return errors;
}

} // namespace ops
