#pragma once
// CSV as people's spreadsheets save it: RFC 4180 (fields in double quotes may hold separators,
// line breaks and doubled quotes; records end in CRLF or LF; blank lines are skipped), with the
// separator a file's first line uses, the comma or, as a Russian-locale spreadsheet writes, the
// semicolon; in UTF-8 (a leading byte order mark dropped) or, when the bytes are not UTF-8,
// Windows-1251.
#include <QByteArray>
#include <QChar>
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

// The text of a file's bytes. Throws CsvError for what no spreadsheet saves as CSV: UTF-16
// (a spreadsheet's "Unicode text") and NUL bytes.
QString csvFileText(const QByteArray& bytes);

// The separator of `text`: ',' or ';', whichever its first line holds first outside quotes; ','
// when it holds neither.
QChar csvSeparator(const QString& text);

// The records of `text`. Throws CsvError.
std::vector<CsvRecord> parseCsv(const QString& text, QChar separator);
