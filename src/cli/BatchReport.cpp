/*
 * Turns the per-module results of a batch into a text table, CSV rows, a JSON object or one JSON
 * line, and reduces them to one exit code. For the table, batchColumns fixes the widths first, and
 * the same BatchColumns must then go to the header and every row, or they will not line up. Serial
 * numbers pass through printable in the table and the CSV, and the functions keep no state between
 * calls.
 */
#include "BatchReport.h"

#include "CsvCell.h"
#include "ExitCode.h"
#include "IsoTimeText.h"
#include "JsonOutput.h"
#include "PrintableText.h"
#include "UnitValuesOption.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace korlctl {

// Starting from ExitDone makes a batch without rows count as done; one failed module is enough to
// raise the code.
int exitCodeOf(const BatchRecord& record) {
    int code = ExitDone;
    for (const UnitReport& row : record.rows)
        code = std::max(code, exitCodeOf(row.error));
    return code;
}

// Widths only grow from the defaults, 14 and 9, which are the lengths of the header words
// "Серийный номер" and "Результат", so the header always fits its columns.
BatchColumns batchColumns(const BatchRecord& record, const UnitValues* units) {
    BatchColumns columns;
    // The column of per-unit values only where units get any; they are handed out as units
    // are opened, after the header is out, so it is as wide as the keys' usual values.
    if (units) {
        // 8 is the length of the header word "Значения" and the least width. Each key then adds
        // its own length plus 8: keys of 6 and 10 characters give 14 + 18 = 32, while no keys at
        // all leave 8.
        columns.values = 8;
        int width = 0;
        for (const QString& key : units->keys())
            width += int(key.size()) + 8;
        columns.values = std::max(columns.values, width);
    }
    // Measured after printable, because that is the text printBatchRow pads; the raw serial number
    // may differ in length.
    for (const UnitReport& row : record.rows)
        columns.serial =
            std::max<int>(columns.serial, int(printable(row.entry.info.serialNumber).size()));
    // Any result may come, and the header is printed before the first.
    for (const QString& text : allResultTexts())
        columns.result = std::max<int>(columns.result, int(text.size()));
    return columns;
}

void printBatchHeader(const BatchRecord& record, const BatchColumns& columns, QTextStream& out) {
    out << QStringLiteral("Профиль %1, %2\n")
               .arg(record.profile, record.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    out << QStringLiteral("Серийный номер").leftJustified(columns.serial) << "  "
        << QStringLiteral("Результат").leftJustified(columns.result) << "  ";
    if (columns.values > 0)
        out << QStringLiteral("Значения").leftJustified(columns.values) << "  ";
    out << QStringLiteral("Отличия") << '\n';
}

// Padding never cuts: a text wider than its column is printed whole and pushes the rest of its row
// to the right. Differences take the last place when there are some, and the message appears only
// without them.
void printBatchRow(const UnitReport& row, const BatchColumns& columns, QTextStream& out) {
    QString detail = differenceList(row.mismatches);
    if (detail.isEmpty())
        detail = row.message;
    out << printable(row.entry.info.serialNumber).leftJustified(columns.serial) << "  "
        << resultText(row).leftJustified(columns.result) << "  ";
    if (columns.values > 0)
        out << unitValuesText(row.values).leftJustified(columns.values) << "  ";
    out << detail << '\n';
}

void printBatchSummary(const BatchRecord& record, QTextStream& out) {
    const auto verified = std::count_if(record.rows.begin(), record.rows.end(),
                                        [](const UnitReport& row) { return row.verified(); });
    out << QStringLiteral("Итого: проверено %1 из %2\n").arg(verified).arg(record.rows.size());
}

QJsonObject batchJson(const BatchRecord& record) {
    QJsonArray modules;
    for (const UnitReport& row : record.rows)
        modules.append(changeJson(row));
    return {{QStringLiteral("date"), record.time.toString(QStringLiteral("yyyy-MM-dd"))},
            {QStringLiteral("time"), isoTimeText(record.time)},
            {QStringLiteral("profile"), record.profile},
            {QStringLiteral("modules"), modules}};
}

QByteArray batchCsvHeader(bool unitValues) {
    // The byte order mark is a literal of its own because a hex escape takes every hex digit after
    // it: joined to "date", \xBF would swallow the "d" and the "a".
    return QByteArrayLiteral("\xEF\xBB\xBF"
                             "date,time,profile,serial,path,result,differences,message") +
           (unitValues ? QByteArrayLiteral(",values\r\n") : QByteArrayLiteral("\r\n"));
}

// `unitValues` must be what the file's header was made with, or the rows have one cell more or
// less than it. All rows of a batch carry the same date and time, taken from the record, and a
// batch without rows gives an empty array.
QByteArray batchCsvRows(const BatchRecord& record, bool unitValues) {
    QString csv;
    const QString date = record.time.toString(QStringLiteral("yyyy-MM-dd"));
    const QString time = record.time.toString(QStringLiteral("HH:mm:ss"));
    for (const UnitReport& row : record.rows) {
        QStringList cells = {date,
                             time,
                             record.profile,
                             printable(row.entry.info.serialNumber),
                             printable(QString::fromStdString(row.entry.info.path)),
                             resultCode(row),
                             differenceList(row.mismatches),
                             row.message};
        if (unitValues)
            cells << unitValuesText(row.values);
        // Escaping comes after the cells are complete, so every cell passes csvCell, the optional
        // values included, and the commas joined in afterwards stay separators.
        QStringList escaped;
        for (const QString& cell : cells)
            escaped << csvCell(cell);
        csv += escaped.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return csv.toUtf8();
}

QByteArray batchJsonLine(const BatchRecord& record) {
    // Compact output has no line breaks of its own, and JSON escapes those inside strings, so the
    // appended one is the only one and a batch stays on one line.
    return QJsonDocument(batchJson(record)).toJson(QJsonDocument::Compact) + '\n';
}

bool reportFormatOf(const QString& path, ReportFormat* format) {
    // Only the part after the last dot counts: "log.CSV" is Csv, "log.csv.jsonl" is JsonLines.
    // When neither matches, *format is left as it was.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("csv"))
        *format = ReportFormat::Csv;
    else if (suffix == QLatin1String("jsonl"))
        *format = ReportFormat::JsonLines;
    else
        return false;
    return true;
}

} // namespace korlctl
