#pragma once
// Numbers and names given on the command line. A script runs under any locale, so a decimal point
// and a decimal comma are both taken; every refusal is a Russian CommandLineError naming the
// option.
#include <QString>
#include <QStringList>

namespace korlctl {

// A whole decimal number within min..max: optional sign, digits, nothing else.
int integerOption(const QString& option, const QString& text, int min, int max);

// A decimal number with "." or "," as separator and an optional exponent, in extended precision.
long double decimalOption(const QString& option, const QString& text);

// A span of time: a whole number with s, m, h or d ("90s", "10m", "2h", "1d"), in milliseconds;
// more than 366 days is refused.
qint64 durationOption(const QString& option, const QString& text);

// A file size: a whole number of bytes, or with k, M or G (1024-based: "500k", "10M"); at least
// 1 kB, so that a file holds more than its header, and at most 1 TB.
qint64 sizeOption(const QString& option, const QString& text);

// The results `ledger --result` filters by: a finished row's (a pending row has none yet).
QStringList ledgerResultWords();

// A name that goes into every ledger row (--station, --operator): refused when it holds what
// printable() would replace (control characters, line breaks, marks that turn the text's
// direction), since each row would carry it to every terminal and spreadsheet that shows it.
QString nameOption(const QString& option, const QString& text);

} // namespace korlctl
