#pragma once
// Columns of text for people: each column as wide as its widest cell, two spaces between.
#include <QString>
#include <QStringList>

#include <vector>

namespace korlctl {

QString textTable(const std::vector<QStringList>& rows);

} // namespace korlctl
