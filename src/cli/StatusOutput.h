#pragma once
// A status report for people (Russian text) and for programs (JSON).
#include "ModuleList.h"
#include "OpsNames.h"
#include "StatusReport.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace korlctl {

QString statusText(const ModuleEntry& entry, const TStatusReport& report);
QJsonObject statusJson(const ModuleEntry& entry, const TStatusReport& report);
// One line of --watch: time, readings, states.
QString watchLine(const QDateTime& time, const TStatusReport& report);
// A line of --watch --json: the module's keys, "time", readings and states.
QJsonObject watchJson(const ModuleEntry& entry, const QDateTime& time, const TStatusReport& report);
// The settings, wake and outputs groups as JSON objects, with the schema's keys.
QJsonObject settingsJson(const TStatusReport& report);

} // namespace korlctl
