/*
 * Converts ledger rows to and from SQL by position alone; no column is looked up by name. Reading
 * follows LedgerColumns, 20 columns from id to row_id, while writing pairs LedgerWrittenColumns
 * with ledgerRowValues, the same list without id. A new column therefore has to enter both lists,
 * the reader and the values at the same place, or values land in the wrong fields.
 */
#include "LedgerRowCodec.h"

#include <QSqlQuery>
#include <QVariant>

QVariant optionalLedgerDouble(const std::optional<double>& value) {
    return value ? QVariant(*value) : QVariant(QMetaType::fromType<double>());
}

static std::optional<double> readDouble(const QVariant& value) {
    if (value.isNull())
        return std::nullopt;
    return value.toDouble();
}

// nextUnsent passes 1 because the queue's seq stands in column 0. When its join finds no row,
// every column is NULL and rowId comes back empty, which is how it knows to skip the entry.
LedgerRecord readLedgerRecord(const QSqlQuery& q, int first) {
    LedgerRecord r;
    r.id = q.value(first).toLongLong();
    r.timeUtc = QDateTime::fromString(q.value(first + 1).toString(), Qt::ISODateWithMs);
    r.utcOffsetSeconds = q.value(first + 2).toInt();
    r.toolVersion = q.value(first + 3).toString();
    r.station = q.value(first + 4).toString();
    r.operatorName = q.value(first + 5).toString();
    r.command = q.value(first + 6).toString();
    r.profileName = q.value(first + 7).toString();
    r.profileSha256 = q.value(first + 8).toString();
    r.serial = q.value(first + 9).toString();
    r.systemPath = q.value(first + 10).toString();
    r.valuesBefore = q.value(first + 11).toString();
    r.valuesSent = q.value(first + 12).toString();
    r.valuesReadBack = q.value(first + 13).toString();
    r.calibrationCoefficient = readDouble(q.value(first + 14));
    r.shuntCurrent = readDouble(q.value(first + 15));
    r.resistance = readDouble(q.value(first + 16));
    r.result = q.value(first + 17).toString();
    r.message = q.value(first + 18).toString();
    r.rowId = q.value(first + 19).toString();
    return r;
}

// Keep the separator exactly ", ", as upsertAll splits on it, and the name row_id, which it leaves
// out of the updated columns.
const char* const LedgerWrittenColumns =
    "time_utc, utc_offset_s, tool_version, station, operator_name, command, profile_name, "
    "profile_sha256, serial, system_path, values_before, values_sent, values_read_back, "
    "calibration_coefficient, shunt_current, resistance, result, message, row_id";

QVariantList ledgerRowValues(const LedgerRecord& r) {
    return {QVariant(ledgerTimeText(r.timeUtc)),
            QVariant(r.utcOffsetSeconds),
            QVariant(r.toolVersion),
            QVariant(r.station),
            QVariant(r.operatorName),
            QVariant(r.command),
            QVariant(r.profileName),
            QVariant(r.profileSha256),
            QVariant(r.serial),
            QVariant(r.systemPath),
            QVariant(r.valuesBefore),
            QVariant(r.valuesSent),
            QVariant(r.valuesReadBack),
            optionalLedgerDouble(r.calibrationCoefficient),
            optionalLedgerDouble(r.shuntCurrent),
            optionalLedgerDouble(r.resistance),
            QVariant(r.result),
            QVariant(r.message),
            QVariant(r.rowId)};
}
