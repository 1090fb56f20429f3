#pragma once
// One text cell of a CSV file people open in a spreadsheet (RFC 4180 quoting).
#include <QString>

// Quoted where it holds a separator (the comma, or the semicolon a Russian-locale spreadsheet
// splits at, where the piece after it could start a formula), quote or line break. A cell a
// spreadsheet would take for a formula is defused with an apostrophe: one starting with = + - @,
// also after spaces or tabs (spreadsheets skip those), or with a tab or carriage return.
QString csvCell(QString text);
