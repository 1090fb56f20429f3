#pragma once
// Everything a device sends is data. Before it reaches a terminal, a file or another program,
// control characters (and so escape sequences, which begin with one) and the marks that turn
// the direction of text are replaced by U+FFFD.
#include <QString>

QString printable(const QString& text);
