/*
 * Lays out rows of text in two passes: the first finds each column's widest cell, the second pads
 * to it.
 */
#include "TextTable.h"

#include <algorithm>

namespace korlctl {

void TextTableWidths::widen(const QStringList& row) {
    // Rows may differ in length: the list only grows, and new columns start at width 0.
    m_widths.resize(std::max(m_widths.size(), size_t(row.size())), 0);
    for (qsizetype c = 0; c < row.size(); ++c)
        m_widths[size_t(c)] = std::max(m_widths[size_t(c)], row[c].size());
}

QString TextTableWidths::row(const QStringList& row) const {
    QString text;
    for (qsizetype c = 0; c < row.size(); ++c) {
        // A cell wider than its column still keeps its two spaces.
        const qsizetype width =
            std::max(size_t(c) < m_widths.size() ? m_widths[size_t(c)] : 0, row[c].size());
        // The last cell is not padded, so lines get no trailing blanks; "ab" in a column of width
        // 4 is otherwise padded to 6.
        text += c + 1 < row.size() ? row[c].leftJustified(width + 2) : row[c];
    }
    return text + QLatin1Char('\n');
}

QString textTable(const std::vector<QStringList>& rows) {
    TextTableWidths widths;
    for (const QStringList& row : rows)
        widths.widen(row);
    QString text;
    for (const QStringList& row : rows)
        text += widths.row(row);
    return text;
}

} // namespace korlctl
