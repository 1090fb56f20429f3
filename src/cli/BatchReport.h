#pragma once
// The result of setting up one or more modules from a profile: one row per module, printed for
// people and appended to the production record as CSV or JSON Lines (by the file's extension).
#include "ModuleList.h"
#include "OpsNames.h"
#include "ReadBack.h"
#include "UnitReport.h"
#include "UnitValues.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QTextStream>

#include <vector>

namespace korlctl {

struct BatchRecord {
    QDateTime time;
    QString profile; // the profile's file name
    std::vector<UnitReport> rows;
};

// The exit code of a whole batch: 0 only when every module was verified, else the highest.
int exitCodeOf(const BatchRecord& record);

// The table for people, printed a row at a time as each module is done: the header (widths
// from every module of the batch), the rows in any order, then the summary.

struct BatchColumns {
    int serial = 14;
    int result = 9;
    int values = 0; // 0: no column of per-unit values
};
// `units`: the per-unit values of the batch, or null.
BatchColumns batchColumns(const BatchRecord& record, const UnitValues* units = nullptr);
void printBatchHeader(const BatchRecord& record, const BatchColumns& columns, QTextStream& out);
void printBatchRow(const UnitReport& row, const BatchColumns& columns, QTextStream& out);
void printBatchSummary(const BatchRecord& record, QTextStream& out);
QJsonObject batchJson(const BatchRecord& record);

// The CSV record: RFC 4180 (comma, CRLF, quoting) for programs, with a UTF-8 byte order mark
// before the header so that spreadsheets read the Russian texts as UTF-8. The header goes only
// into a new file; each batch appends its rows. With `unitValues` (batches where units get values
// of their own) a last column holds them: a record of the other kind is then refused, not mixed.
QByteArray batchCsvHeader(bool unitValues = false);
QByteArray batchCsvRows(const BatchRecord& record, bool unitValues = false);
// The JSON Lines record: the whole batch (batchJson) as one line.
QByteArray batchJsonLine(const BatchRecord& record);

enum class ReportFormat { Csv, JsonLines };
// By the extension (.csv or .jsonl, any case); false when neither.
bool reportFormatOf(const QString& path, ReportFormat* format);

} // namespace korlctl
