#pragma once
// korlctl's --json output: one schema for every command (documented in the manual page and the
// README), built by src/schema. Keys are camelCase; numbers are numbers; every record about a
// module carries that module's "serial" and "path"; differences are {"field", "expected", "actual"}
// everywhere.
#include "ModuleJson.h"
#include "OpsNames.h"
#include "SettingsJson.h"
#include "ValidJson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QTextStream>

#include <vector>

namespace korlctl {

// The schema's builders are shared with the service (src/schema).
using namespace schema;

// Writes `value` as JSON: indented, or on one line (JSON Lines). Strings with lone surrogates
// get U+FFFD in their place first, so strict parsers take every document.
void writeJson(QTextStream& out, const QJsonValue& value, bool oneLine = false);

// An error: {"error": "in-use", "message": "…", "exitCode": 4}, with the module's keys when it
// concerns one. "error" is the operation's stable identifier, for scripts to branch on.
QJsonObject errorJson(const QString& id, int exitCode, const QString& message,
                      const ModuleEntry* module = nullptr);

} // namespace korlctl
