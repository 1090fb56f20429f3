#pragma once
// A status report in the schema's keys: the whole of it, and one reading of a watch or a
// subscription.
#include "ModuleList.h"
#include "StatusReport.h"

#include <QDateTime>
#include <QJsonObject>

namespace schema {

// The module's keys, readings, states, settings groups and calibration.
QJsonObject statusJson(const ops::ModuleEntry& entry, const TStatusReport& report);
// The module's keys, "time", readings and states.
QJsonObject watchJson(const ops::ModuleEntry& entry, const QDateTime& time,
                      const TStatusReport& report);

} // namespace schema
