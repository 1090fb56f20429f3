#pragma once
// Times for programs: ISO 8601 with milliseconds and the UTC offset always written as +HH:MM,
// 2027-01-02T23:26:03.123+03:00, also for UTC (+00:00, never Z), so that one pattern parses
// every time korlctl and the recordings write.
#include <QDateTime>
#include <QString>

// The wall time and offset of `time` as it is kept: a local time with the local offset of that
// moment, a UTC time with +00:00. An offset with seconds (old local mean times) is rounded to
// the minute and the wall time moved with it, so that the instant stays the same. Empty for an
// invalid time.
QString isoTimeText(const QDateTime& time);
