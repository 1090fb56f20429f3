#pragma once
// One status report as a record people keep: a CSV row or a JSON line, with the time it arrived
// and the module's serial number. The chart's recording and the command-line log write the same
// columns, so one reader takes both files.
//
// CSV columns (header row first, comma-separated, "." decimal point, UTF-8):
//   time        ISO 8601 local time with milliseconds and UTC offset, 2026-12-16T15:34:38.125+03:00
//               (isoTimeText: +00:00 at UTC too)
//   serial      the module's serial number
//   current_ma, voltage_mv, supply_voltage_mv   the measurements
//   lamp, input1, input2, upsh, relay, out24v   port states, 0 or 1
//   port_counter
//   event       empty for a reading; "disconnected" or "connected" on a row that marks a gap in
//               the readings; the chart's files also "communication_error" (an answer missed),
//               "command" (a command sent from the window) and "profile" (a profile applied); a
//               log's "file-restarted" where the file was started again at its path after another
//               program deleted, renamed or cut it (rows before the mark may be missing from it).
//               An event row's measurement and port columns are empty.
#include "StatusReport.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace readings {

enum class Event {
    Disconnected,
    Connected,
    FileRestarted,
    CommunicationError,
    CommandSent,
    ProfileApplied
};

QByteArray csvHeader(); // one line, ending in "\n"
QByteArray csvRow(const QDateTime& time, const QString& serial, const TStatusReport& status);
QByteArray csvEventRow(const QDateTime& time, const QString& serial, Event event);

// {"time":"…","serial":"…","current_ma":…,…,"port_counter":…} and "\n".
QByteArray jsonLine(const QDateTime& time, const QString& serial, const TStatusReport& status);
// {"time":"…","serial":"…","event":"disconnected"} and "\n": a gap, as the CSV's event row.
QByteArray jsonEventLine(const QDateTime& time, const QString& serial, Event event);

} // namespace readings
