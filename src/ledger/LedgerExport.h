#pragma once
// Ledger rows as files for people and for other programs.
//   CSV: RFC 4180 (comma, CRLF, double quotes), UTF-8, a header row of the column names below.
//        A text cell that a spreadsheet would run as a formula gets a leading apostrophe
//        (csvCell); the names from outside are made printable().
//   JSON: {"format": "korl-ledger", "version": 1, "records": [{...}, ...]}; the values columns
//        are embedded as JSON when they hold JSON, absent calibration values are null.
// Columns and keys: id, time_utc, utc_offset_s, tool_version, station, operator, command,
// profile, profile_sha256, serial, path, values_before, values_sent, values_read_back,
// calibration_coefficient, shunt_current, resistance, result, message.
#include "IndentedJson.h"
#include "LedgerRecord.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

QByteArray ledgerToCsv(const QList<LedgerRecord>& rows);
QByteArray ledgerToJson(const QList<LedgerRecord>& rows);
QJsonObject ledgerRecordToJson(const LedgerRecord& row);

// The same files a row at a time, for ledgers too large to hold: begin(), row() for each record,
// end(); what each returns is written before the next row is read. Together they are the bytes
// ledgerToCsv and ledgerToJson return.
class LedgerExportStream {
public:
    enum class Format { Csv, Json };
    explicit LedgerExportStream(Format format) : m_format(format) {}

    QByteArray begin();
    QByteArray row(const LedgerRecord& row);
    QByteArray end();

private:
    Format m_format;
    IndentedJsonArray m_records{2}; // a member of the document's object
};
