/*
 * Writes ledger rows out as CSV or JSON bytes, both in UTF-8. Keys holds the column names for both
 * formats, and values are tied to names by position alone: the CSV cells and the JSON values list
 * the record's fields in the order of Keys. A new column therefore needs an entry at the same
 * place in all three lists. The small helpers decide how a missing number or an embedded JSON text
 * appears.
 */
#include "LedgerExport.h"

#include "CsvCell.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

namespace {

// Other programs read these names as the CSV header and the JSON keys, so renaming one changes
// both formats.
const char* const Keys[] = {"id",
                            "time_utc",
                            "utc_offset_s",
                            "tool_version",
                            "station",
                            "operator",
                            "command",
                            "profile",
                            "profile_sha256",
                            "serial",
                            "path",
                            "values_before",
                            "values_sent",
                            "values_read_back",
                            "calibration_coefficient",
                            "shunt_current",
                            "resistance",
                            "result",
                            "message"};

// Gives the fewest digits that read back as the same double, so 0.1 is written "0.1".
// QString::number ignores the user's locale: a decimal comma would split the cell in two. A
// missing value is an empty cell, distinct from a measured 0, which is "0".
QString numberText(const std::optional<double>& value) {
    return value ? QString::number(*value, 'g', QLocale::FloatingPointShortest) : QString();
}

// Null keeps "not measured" apart from a real 0, and the key is still present in the object.
QJsonValue numberJson(const std::optional<double>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// The values columns hold JSON text: kept as JSON, or as a string when they are not JSON.
QJsonValue embeddedJson(const QString& text) {
    // Checked before parsing, because empty text is a parse error and would otherwise come out as
    // an empty string instead of null.
    if (text.isEmpty())
        return QJsonValue(QJsonValue::Null);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Text that does not parse is passed on unchanged, so the export keeps it and does not fail
    // because of one bad row.
    if (error.error != QJsonParseError::NoError)
        return text;
    // A document parsed without error has an object or an array at its root, so what is not an
    // object is an array.
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

} // namespace

QByteArray ledgerToCsv(const QList<LedgerRecord>& rows) {
    QStringList header;
    for (const char* key : Keys)
        header << QLatin1String(key);
    // Written before the loop, so an empty list still gives a valid file with its header row.
    QString out = header.join(QLatin1Char(',')) + QLatin1String("\r\n");
    for (const LedgerRecord& r : rows) {
        // Numbers are the program's own and written plainly; every text cell is defused.
        const QStringList cells = {
            QString::number(r.id),
            ledgerTimeText(r.timeUtc),
            QString::number(r.utcOffsetSeconds),
            csvCell(r.toolVersion),
            csvCell(r.station),
            csvCell(r.operatorName),
            csvCell(r.command),
            csvCell(r.profileName),
            csvCell(r.profileSha256),
            csvCell(r.serial),
            csvCell(r.systemPath),
            csvCell(r.valuesBefore),
            csvCell(r.valuesSent),
            csvCell(r.valuesReadBack),
            numberText(r.calibrationCoefficient),
            numberText(r.shuntCurrent),
            numberText(r.resistance),
            csvCell(r.result),
            csvCell(r.message),
        };
        // The last row ends in CRLF like the others.
        out += cells.join(QLatin1Char(',')) + QLatin1String("\r\n");
    }
    return out.toUtf8();
}

QJsonObject ledgerRecordToJson(const LedgerRecord& r) {
    // Each entry converts to QJsonValue, so numbers stay JSON numbers and are not quoted.
    const QJsonValue values[] = {QJsonValue(r.id),
                                 ledgerTimeText(r.timeUtc),
                                 r.utcOffsetSeconds,
                                 r.toolVersion,
                                 r.station,
                                 r.operatorName,
                                 r.command,
                                 r.profileName,
                                 r.profileSha256,
                                 r.serial,
                                 r.systemPath,
                                 embeddedJson(r.valuesBefore),
                                 embeddedJson(r.valuesSent),
                                 embeddedJson(r.valuesReadBack),
                                 numberJson(r.calibrationCoefficient),
                                 numberJson(r.shuntCurrent),
                                 numberJson(r.resistance),
                                 r.result,
                                 r.message};
    // Stops the build when a field is added to one list only. It compares the counts, not the
    // order: two swapped entries would still compile and put values under the wrong names.
    static_assert(std::size(Keys) == std::size(values), "one key per column");
    QJsonObject object;
    for (size_t i = 0; i < std::size(Keys); ++i)
        object.insert(QLatin1String(Keys[i]), values[i]);
    // QJsonObject keeps its keys sorted, so the output does not follow the order of Keys; readers
    // must look values up by name.
    return object;
}

// With no rows the result is still a whole document, whose records array is empty.
QByteArray ledgerToJson(const QList<LedgerRecord>& rows) {
    QJsonArray records;
    for (const LedgerRecord& r : rows)
        records.append(ledgerRecordToJson(r));
    // The format name and version let a reader recognise the layout before it reads the records.
    const QJsonObject document{{QStringLiteral("format"), QStringLiteral("korl-ledger")},
                               {QStringLiteral("version"), 1},
                               {QStringLiteral("records"), records}};
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}
