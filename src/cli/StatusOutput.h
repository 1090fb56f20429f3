#pragma once
// A status report for people (Russian text) and for programs (JSON).
#include "ModuleList.h"
#include "OpsNames.h"
#include "StatusJson.h"
#include "StatusReport.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace korlctl {

// statusJson and watchJson (src/schema) are the JSON forms.
using namespace schema;

QString statusText(const ModuleEntry& entry, const TStatusReport& report);
// One line of --watch: time, readings, states.
QString watchLine(const QDateTime& time, const TStatusReport& report);

} // namespace korlctl
