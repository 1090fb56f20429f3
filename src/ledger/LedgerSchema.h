#pragma once
// The ledger's tables and their history. A database records in ledger_schema every version it
// has been migrated to; migrations only ever go forward, and each runs in the transaction that
// records it.
#include <QStringList>

enum class LedgerDialect { SQLite, PostgreSQL };

constexpr int LedgerSchemaVersion = 4;

// The statements that take a database from schema version - 1 to `version` (1..current).
QStringList ledgerMigration(int version, LedgerDialect dialect);

// The columns a query reads, in LedgerRecord's order (id first).
extern const char* const LedgerColumns;
