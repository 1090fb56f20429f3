#pragma once
// Everything a device or a file name brings in is data. Before it reaches a terminal, a file,
// another program or a message box, whatever could change how the text around it reads is
// replaced by U+FFFD, one per character: control characters (C0 with NUL, DEL, C1, and so every
// escape sequence), line and paragraph separators, the marks and embeddings that turn the
// direction of text, the invisible tag characters, and lone surrogates.
#include <QString>

QString printable(const QString& text);
