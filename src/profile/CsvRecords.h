#pragma once
// RFC 4180 CSV: comma-separated fields, fields in double quotes may hold commas, line breaks and
// doubled quotes; records end in CRLF or LF; a leading UTF-8 byte order mark is dropped (the
// mark spreadsheet programs write). Blank lines are skipped.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

struct CsvRecord {
    int line = 0; // where the record starts, from 1
    QStringList fields;
};

// A malformed file: the line where reading stopped and why, in Russian.
class CsvError : public std::runtime_error {
public:
    CsvError(int line, const QString& reason)
        : std::runtime_error(reason.toStdString()), m_line(line), m_reason(reason) {}
    int line() const noexcept { return m_line; }
    const QString& reason() const noexcept { return m_reason; }

private:
    int m_line;
    QString m_reason;
};

// The records of `bytes`, which must be UTF-8. Throws CsvError.
std::vector<CsvRecord> parseCsv(const QByteArray& bytes);
