#pragma once
// Settings in the schema's keys: a field's key and path, its value, the differences after a
// change or a comparison, a unit's own values and the record of one module after a change.
#include "ReadBack.h"
#include "SettingsFields.h"
#include "StatusReport.h"
#include "UnitReport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <vector>

namespace schema {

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

// Whether a unit got any values of its own.
bool hasUnitValues(const SettingsValues& values);
// As status shows them: {"settings": {"address": 10}, "wake": {"relay": true}}.
QJsonObject unitValuesJson(const SettingsValues& values);
// The settings, wake and outputs groups of a status report, every field.
QJsonObject settingsJson(const TStatusReport& report);

// The record of one module after a change: its keys, "result", "differences" and, for errors,
// "error" and "message".
QJsonObject changeJson(const ops::UnitReport& row);

} // namespace schema
