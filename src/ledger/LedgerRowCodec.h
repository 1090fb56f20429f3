#pragma once
// How a ledger row travels between LedgerRecord and Qt SQL: read from a query's columns (in
// LedgerColumns' order) and an optional number bound as SQL NULL when absent. Shared by the
// ledger's reads, its writes and its forwarding.
#include "LedgerRecord.h"

#include <QVariant>
#include <QVariantList>

#include <optional>

class QSqlQuery;

// The row whose columns start at `first` in `q`'s current result row.
LedgerRecord readLedgerRecord(const QSqlQuery& q, int first = 0);
QVariant optionalLedgerDouble(const std::optional<double>& value);
// The columns a write gives, in LedgerRecord's order: all but the row number, which each
// database gives itself.
extern const char* const LedgerWrittenColumns;
// `r`'s values for those columns, in that order.
QVariantList ledgerRowValues(const LedgerRecord& r);
