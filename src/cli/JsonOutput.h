#pragma once
// korlctl's --json output: one schema for every command (documented in the manual page and the
// README). Keys are camelCase; numbers are numbers; every record about a module carries that
// module's "serial" and "path"; differences are {"field", "expected", "actual"} everywhere.
#include "BatchReport.h"
#include "ModuleList.h"
#include "OpsNames.h"
#include "ReadBack.h"
#include "SettingsFields.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QTextStream>

#include <vector>

namespace korlctl {

// Writes `value` as JSON: indented, or on one line (JSON Lines). Strings with lone surrogates
// get U+FFFD in their place first, so strict parsers take every document.
void writeJson(QTextStream& out, const QJsonValue& value, bool oneLine = false);
// The same replacement, for tests and for other writers of JSON.
QJsonValue withValidUnicode(const QJsonValue& value);

// "number", "serial", "manufacturer", "product", "path": the keys that name a module.
QJsonObject moduleJson(const ModuleEntry& entry);
// `record` with the module's keys added.
QJsonObject withModuleKeys(const ModuleEntry& entry, QJsonObject record);

// A field's key inside its group ("sleepMode", "out24v") and its path ("settings.sleepMode").
QString jsonKey(SettingsField field);
QString jsonFieldPath(SettingsField field);
// A value of `field` as JSON: numbers, "hh:mm:ss" for intervals, "modbus"/"timer", booleans.
QJsonValue jsonValue(SettingsField field, int64_t value);

// Differences as {"field", "expected", "actual"}: after a change, expected is what was sent and
// actual what was read back; after a comparison, expected is the profile's and actual the
// module's value (null when the module has none).
QJsonArray differencesJson(const std::vector<Mismatch>& mismatches);
QJsonArray differencesJson(const std::vector<FieldDifference>& found);

// The record of one module after a change: its keys, "result", "differences" and, for errors,
// "message". The rows of a batch record are these.
QJsonObject changeJson(const UnitReport& row);

// An error: {"error": "in-use", "message": "…", "exitCode": 4}, with the module's keys when it
// concerns one. "error" is the operation's stable identifier, for scripts to branch on.
QJsonObject errorJson(const QString& id, int exitCode, const QString& message,
                      const ModuleEntry* module = nullptr);

} // namespace korlctl
