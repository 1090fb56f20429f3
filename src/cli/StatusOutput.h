#pragma once
// A status report for people (Russian text) and for programs (JSON).
#include "ModuleList.h"
#include "StatusReport.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

QJsonObject moduleJson(const ModuleEntry& entry);
QString statusText(const ModuleEntry& entry, const TStatusReport& report);
QJsonObject statusJson(const ModuleEntry& entry, const TStatusReport& report);
// One line of --watch: time, readings, states.
QString watchLine(const QDateTime& time, const TStatusReport& report);
QJsonObject watchJson(const QDateTime& time, const TStatusReport& report);
// A profile's groups as JSON objects (for status and the batch record).
QJsonObject settingsJson(const TStatusReport& report);
