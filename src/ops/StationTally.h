#pragma once
// A station's tally: units, not operations. A unit plugged in twice is one unit with two
// operations, and it counts by its last result: one that failed and passed on a re-plug has
// passed. Units are told apart by serial number (by path when a unit has none).
//
// Threads: the owner's (the main thread), like the station's callbacks that feed it.
#include "UnitReport.h"

#include <QString>

#include <map>
#include <vector>

namespace ops {

class StationTally {
public:
    enum class Outcome { Passed, Different, Failed };

    // One operation's end. `recorded`: its ledger row is written (a unit without one has not
    // passed, whatever the module holds).
    void add(const UnitReport& report, bool recorded);

    int units() const { return int(m_last.size()); }
    int operations() const { return m_operations; }
    int count(Outcome outcome) const;
    // The last error of every unit, in no particular order.
    std::vector<OpError> lastErrors() const;

private:
    struct Last {
        Outcome outcome = Outcome::Failed;
        OpError error = OpError::None;
    };
    std::map<QString, Last> m_last;
    int m_operations = 0;
};

} // namespace ops
