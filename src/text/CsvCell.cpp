/*
 * Makes one CSV cell from a text, defusing formulas before quoting, so the apostrophe lands inside
 * the quotes.
 */
#include "CsvCell.h"

QString csvCell(QString text) {
    qsizetype first = 0;
    while (first < text.size() &&
           (text.at(first) == QLatin1Char(' ') || text.at(first) == QLatin1Char('\t')))
        ++first;
    const bool formula = first < text.size() && QStringLiteral("=+-@").contains(text.at(first));
    if (formula || text.startsWith(QLatin1Char('\t')) || text.startsWith(QLatin1Char('\r')))
        text.prepend(QLatin1Char('\''));
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char(';')) ||
        text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n')) ||
        text.contains(QLatin1Char('\r'))) {
        // Inner quotes are doubled before the outer pair goes on, or that pair would be doubled
        // too: a"b becomes "a""b".
        text.replace(QLatin1String("\""), QLatin1String("\"\""));
        text = QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}
