/*
 * Lays out rows in two passes, first measuring column widths over all rows, then writing padded
 * cells; rows may differ in length.
 */
#include "TextTable.h"

#include <algorithm>

namespace korlctl {

QString textTable(const std::vector<QStringList>& rows) {
    std::vector<qsizetype> widths;
    for (const QStringList& row : rows) {
        widths.resize(std::max(widths.size(), size_t(row.size())), 0);
        for (qsizetype c = 0; c < row.size(); ++c)
            widths[size_t(c)] = std::max(widths[size_t(c)], row[c].size());
    }
    QString text;
    for (const QStringList& row : rows) {
        // A row's last cell is left unpadded, so padding never trails a line.
        for (qsizetype c = 0; c < row.size(); ++c)
            text += c + 1 < row.size() ? row[c].leftJustified(widths[size_t(c)] + 2) : row[c];
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace korlctl
