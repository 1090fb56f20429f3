/*
 * Replaces unwanted characters one for one, so the length stays the same; tabs and line breaks are
 * replaced too.
 */
#include "PrintableText.h"

namespace {

bool turnsDirection(char16_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString printable(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c.category() == QChar::Other_Control || turnsDirection(c.unicode()))
            c = QChar::ReplacementCharacter;
    return out;
}
