#pragma once
// Columns of text for people: each column as wide as its widest cell, two spaces between.
#include <QString>
#include <QStringList>

#include <vector>

namespace korlctl {

QString textTable(const std::vector<QStringList>& rows);

// The same a row at a time, for tables too long to hold: widen() with every row first, then
// row() for each; a cell wider than its column (a row not widened for) shifts only its own line.
class TextTableWidths {
public:
    void widen(const QStringList& row);
    QString row(const QStringList& row) const; // with its line end

private:
    std::vector<qsizetype> m_widths;
};

} // namespace korlctl
