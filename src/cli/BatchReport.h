#pragma once
// The result of setting up one or more modules from a profile: one row per module, printed for
// people and written as CSV or JSON (by the file's extension) for the production record.
#include "ModuleList.h"
#include "ReadBack.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QTextStream>

#include <vector>

namespace korlctl {

enum class BatchResult {
    Verified,
    Different,
    NoAnswer,
    Unplugged,
    InUse,
    CannotOpen,
};

struct BatchRow {
    ModuleEntry entry;
    BatchResult result = BatchResult::Verified;
    std::vector<Mismatch> mismatches;
    QString message; // why, for the results that are errors
};

struct BatchRecord {
    QDateTime time;
    QString profile; // the profile's file name
    std::vector<BatchRow> rows;
};

int exitCodeOf(BatchResult result);
// The exit code of a whole batch: 0 only when every module was verified, else the highest.
int exitCodeOf(const BatchRecord& record);
QString resultCode(BatchResult result); // "verified", "different", ... for files and --json
QString resultText(BatchResult result); // Russian, for people

void printBatch(const BatchRecord& record, QTextStream& out);
QJsonObject batchJson(const BatchRecord& record);
QByteArray batchCsv(const BatchRecord& record);

enum class ReportFormat { Csv, Json };
// By the extension (.csv or .json, any case); false when neither.
bool reportFormatOf(const QString& path, ReportFormat* format);

} // namespace korlctl
