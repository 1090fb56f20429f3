#include "PrintableText.h"

#include <algorithm>

namespace {

bool turnsDirection(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// Invisible, but some programs read them as a hidden message.
bool isTag(char32_t c) {
    return c >= 0xE0000 && c <= 0xE007F;
}

bool breaksLine(char32_t c) {
    return c == 0x2028 || c == 0x2029;
}

} // namespace

QString printable(const QString& text) {
    // Most texts (serial numbers, device paths) are printable ASCII alone: kept as they are.
    // An empty one still comes back as an empty text, never as a null one (NULL to the ledger).
    const auto plain = [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; };
    if (!text.isEmpty() && std::all_of(text.begin(), text.end(), plain))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        char32_t code = c.unicode();
        qsizetype units = 1;
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text.at(i + 1));
            units = 2;
        } else if (c.isSurrogate()) {
            out += QChar::ReplacementCharacter; // half a pair is no character at all
            continue;
        }
        if (QChar::category(code) == QChar::Other_Control || turnsDirection(code) || isTag(code) ||
            breaksLine(code))
            out += QChar::ReplacementCharacter;
        else
            out.append(text.constData() + i, units);
        i += units - 1;
    }
    return out;
}
