#pragma once
// One ledger row in the schema: the export's keys in camelCase, strings made valid Unicode.
#include "LedgerRecord.h"

#include <QJsonObject>

namespace schema {

QJsonObject ledgerRowJson(const LedgerRecord& row);

} // namespace schema
