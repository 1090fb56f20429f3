#include "LedgerClock.h"

#include <QDateTime>

namespace {

constexpr qint64 HourMs = 60 * 60 * 1000;
// How far ahead a clock holds: a day of a station's work.
constexpr int SpanHours = 24;

int localOffsetAt(qint64 utcMs) {
    return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::LocalTime).offsetFromUtc();
}

} // namespace

LedgerClock::LedgerClock(qint64 utcMs)
    : m_fromMs(utcMs), m_untilMs(utcMs), m_offset(localOffsetAt(utcMs)) {
    // No time zone changes its offset twice within an hour, so an hour that ends with the offset
    // it began with has no change within it. The span ends with the first hour that does not.
    for (int hour = 1; hour <= SpanHours; ++hour) {
        const qint64 end = utcMs + hour * HourMs;
        if (localOffsetAt(end) != m_offset)
            break;
        m_untilMs = end;
    }
}

LedgerClock LedgerClock::now() {
    return LedgerClock(QDateTime::currentMSecsSinceEpoch());
}

int LedgerClock::offsetAt(qint64 utcMs) const {
    return covers(utcMs) ? m_offset : localOffsetAt(utcMs);
}
