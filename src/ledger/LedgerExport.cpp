/*
 * Writes ledger records out as CSV or JSON. LedgerExportStream does the work a piece at a time,
 * and the whole-list functions run the same stream over their rows, so both ways give the same
 * bytes. The order of calls is begin(), row() for each record, then end(); the JSON text is
 * complete only with the last piece. Both formats take their column names from one table and match
 * values to it by position.
 */
#include "LedgerExport.h"

#include "CsvCell.h"
#include "PrintableText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

namespace {

// The order here is the contract: csvRow()'s cells and ledgerRecordToJson()'s values are matched
// to these names by position, so a new column goes into all three lists at the same place.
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

// Shortest form that reads back as the same double: 0.1 is written "0.1", with no padding digits.
// The decimal sign is a point whatever the system's locale, so a number cannot split a
// comma-separated row. An absent value gives an empty cell, distinct from a measured 0.
QString numberText(const std::optional<double>& value) {
    return value ? QString::number(*value, 'g', QLocale::FloatingPointShortest) : QString();
}

// Null keeps an absent value apart from a real 0, as the empty cell does in CSV.
QJsonValue numberJson(const std::optional<double>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// The values columns hold JSON text: kept as JSON, or as a string when they are not JSON.
QJsonValue embeddedJson(const QString& text) {
    if (text.isEmpty())
        return QJsonValue(QJsonValue::Null);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Text that does not parse is exported unchanged as a string, so a damaged or plain value
    // costs neither the record nor the export.
    if (error.error != QJsonParseError::NoError)
        return text;
    // A document parsed without error holds an object or an array, so what is not an object is
    // taken as an array.
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

QByteArray csvHeader() {
    QStringList header;
    for (const char* key : Keys)
        header << QLatin1String(key);
    return (header.join(QLatin1Char(',')) + QLatin1String("\r\n")).toUtf8();
}

QByteArray csvRow(const LedgerRecord& r) {
    // Numbers are the program's own and written plainly; every text cell is defused. The names
    // from outside (station, operator, a profile's file name, a module's serial and path) are
    // stored as they came, and `korlctl ledger --csv` writes them to a terminal: printable().
    // The message keeps its line breaks, quoted.
    const QStringList cells = {
        QString::number(r.id),
        ledgerTimeText(r.timeUtc),
        QString::number(r.utcOffsetSeconds),
        csvCell(r.toolVersion),
        csvCell(printable(r.station)),
        csvCell(printable(r.operatorName)),
        csvCell(r.command),
        csvCell(printable(r.profileName)),
        csvCell(r.profileSha256),
        csvCell(printable(r.serial)),
        csvCell(printable(r.systemPath)),
        csvCell(r.valuesBefore),
        csvCell(r.valuesSent),
        csvCell(r.valuesReadBack),
        numberText(r.calibrationCoefficient),
        numberText(r.shuntCurrent),
        numberText(r.resistance),
        csvCell(r.result),
        csvCell(r.message),
    };
    return (cells.join(QLatin1Char(',')) + QLatin1String("\r\n")).toUtf8();
}

// Collects the whole export in memory; for a large ledger the caller drives the stream itself.
QByteArray wholeExport(LedgerExportStream::Format format, const QList<LedgerRecord>& rows) {
    LedgerExportStream stream(format);
    QByteArray out = stream.begin();
    for (const LedgerRecord& r : rows)
        out += stream.row(r);
    return out + stream.end();
}

} // namespace

QByteArray ledgerToCsv(const QList<LedgerRecord>& rows) {
    return wholeExport(LedgerExportStream::Format::Csv, rows);
}

QByteArray ledgerToJson(const QList<LedgerRecord>& rows) {
    return wholeExport(LedgerExportStream::Format::Json, rows);
}

// Names go in as they are stored, without the printable() and csvCell() treatment of the CSV:
// JSON's own escaping covers quotes and control characters.
QJsonObject ledgerRecordToJson(const LedgerRecord& r) {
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
    // Stops the build when a column is added to one list only. It compares counts, not order: two
    // swapped values would still compile and come out under each other's keys.
    static_assert(std::size(Keys) == std::size(values), "one key per column");
    QJsonObject object;
    // The order of insertion does not show in the output, as QJsonObject keeps its keys sorted.
    for (size_t i = 0; i < std::size(Keys); ++i)
        object.insert(QLatin1String(Keys[i]), values[i]);
    return object;
}

QByteArray LedgerExportStream::begin() {
    if (m_format == Format::Csv)
        return csvHeader();
    // QJsonDocument's layout, keys in its order: "format", "records", "version".
    m_records = IndentedJsonArray(2);
    // The opening is written by hand because the records are not known yet; end() closes the brace
    // opened here. m_records is made anew above, so a stream can be begun again after an earlier
    // export.
    return "{\n    \"format\": \"korl-ledger\",\n    \"records\": " + m_records.begin();
}

// A CSV row depends on its record alone, while a JSON row goes through m_records, which begin()
// must have set up.
QByteArray LedgerExportStream::row(const LedgerRecord& r) {
    return m_format == Format::Csv ? csvRow(r) : m_records.append(ledgerRecordToJson(r));
}

// CSV has no closing part, so the result is empty there and may be appended all the same. For
// JSON, "version" follows the array because the keys are in sorted order.
QByteArray LedgerExportStream::end() {
    if (m_format == Format::Csv)
        return {};
    return m_records.end() + ",\n    \"version\": 1\n}\n";
}
