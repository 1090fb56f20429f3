#pragma once
// The station's UTC offset for the rows of one run. Local time as QDateTime gives it asks the
// system for the time zone at every call (SQLite's row costs less); a clock asks once for a span
// of the next hours over which the offset stays the same, and gives every row within the span
// that offset. A row outside it (a run past a change of offset, or a clock set back) is asked
// for as before, so that each row keeps the offset in force at its own moment.
//
// Threads: a clock does not change once made; any thread may read it.
#include <QtGlobal>

class LedgerClock {
public:
    // A clock that knows no span: every row is asked for.
    LedgerClock() = default;
    // The offset in force at `utcMs` (milliseconds since the epoch) and for how long it holds.
    explicit LedgerClock(qint64 utcMs);
    static LedgerClock now();

    bool covers(qint64 utcMs) const { return utcMs >= m_fromMs && utcMs < m_untilMs; }
    // The station's offset from UTC at `utcMs`, in seconds.
    int offsetAt(qint64 utcMs) const;

private:
    qint64 m_fromMs = 0;
    qint64 m_untilMs = 0;
    int m_offset = 0;
};
