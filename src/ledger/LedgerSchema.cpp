#include "LedgerSchema.h"

const char* const LedgerColumns =
    "id, time_utc, utc_offset_s, tool_version, station, operator_name, command, profile_name, "
    "profile_sha256, serial, system_path, values_before, values_sent, values_read_back, "
    "calibration_coefficient, shunt_current, resistance, result, message, row_id";

QStringList ledgerMigration(int version, LedgerDialect dialect) {
    switch (version) {
    case 1: {
        // The only dialect difference: how a row gets its number.
        const QString id = dialect == LedgerDialect::SQLite
                               ? QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT")
                               : QStringLiteral("id BIGSERIAL PRIMARY KEY");
        // Times are ISO 8601 UTC text with milliseconds: it sorts and compares as text in
        // every database alike.
        return {QStringLiteral("CREATE TABLE ledger_records (") + id +
                QStringLiteral(", time_utc TEXT NOT NULL, utc_offset_s INTEGER NOT NULL, "
                               "tool_version TEXT, station TEXT, operator_name TEXT, "
                               "command TEXT NOT NULL, profile_name TEXT, profile_sha256 TEXT, "
                               "serial TEXT, system_path TEXT, values_before TEXT, "
                               "values_sent TEXT, values_read_back TEXT, "
                               "result TEXT NOT NULL, message TEXT)")};
    }
    case 2:
        // Calibration results, and the look-ups a station makes for every unit plugged in.
        return {QStringLiteral("ALTER TABLE ledger_records ADD COLUMN calibration_coefficient "
                               "DOUBLE PRECISION"),
                QStringLiteral("ALTER TABLE ledger_records ADD COLUMN shunt_current "
                               "DOUBLE PRECISION"),
                QStringLiteral("ALTER TABLE ledger_records ADD COLUMN resistance "
                               "DOUBLE PRECISION"),
                QStringLiteral("CREATE INDEX ledger_records_serial ON ledger_records "
                               "(serial, time_utc)"),
                QStringLiteral("CREATE INDEX ledger_records_time ON ledger_records (time_utc)")};
    case 3:
        // Each row's own id, given when it is first written: a row written before the unit is
        // changed ("pending") is completed in place under it, and a copy elsewhere keeps it.
        return {QStringLiteral("ALTER TABLE ledger_records ADD COLUMN row_id TEXT"),
                QStringLiteral("CREATE UNIQUE INDEX ledger_records_row_id ON ledger_records "
                               "(row_id)")};
    case 4:
        // The rows a station's own ledger still has to send to the line's database, in the
        // order they were written (a completed row comes again, after its pending form). Only a
        // local ledger forwards; on a server this version changes nothing.
        if (dialect != LedgerDialect::SQLite)
            return {};
        return {QStringLiteral("CREATE TABLE ledger_outbox (seq INTEGER PRIMARY KEY "
                               "AUTOINCREMENT, row_id TEXT NOT NULL, target TEXT NOT NULL)"),
                QStringLiteral("CREATE INDEX ledger_outbox_target ON ledger_outbox "
                               "(target, seq)")};
    default:
        return {};
    }
}
