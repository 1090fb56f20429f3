#pragma once
// The keys that name a module in every record about it.
#include "ModuleList.h"

#include <QJsonObject>

namespace schema {

// "number", "serial", "manufacturer", "product", "path".
QJsonObject moduleJson(const ops::ModuleEntry& entry);
// `record` with the module's keys added.
QJsonObject withModuleKeys(const ops::ModuleEntry& entry, QJsonObject record);

} // namespace schema
