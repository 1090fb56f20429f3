#pragma once
// Ledger rows as files for people and for other programs.
//   CSV: RFC 4180 (comma, CRLF, double quotes), UTF-8, a header row of the column names below.
//        A text cell that a spreadsheet would run as a formula gets a leading apostrophe
//        (csvCell).
//   JSON: {"format": "korl-ledger", "version": 1, "records": [{...}, ...]}; the values columns
//        are embedded as JSON when they hold JSON, absent calibration values are null.
// Columns and keys: id, time_utc, utc_offset_s, tool_version, station, operator, command,
// profile, profile_sha256, serial, path, values_before, values_sent, values_read_back,
// calibration_coefficient, shunt_current, resistance, result, message.
#include "LedgerRecord.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

QByteArray ledgerToCsv(const QList<LedgerRecord>& rows);
QByteArray ledgerToJson(const QList<LedgerRecord>& rows);
QJsonObject ledgerRecordToJson(const LedgerRecord& row);
