/*
 * Cuts an interval text into items at colons and blanks and converts single items by index, so a
 * malformed item raises its error only when it is asked for.
 */
#include "IntervalText.h"

#include "ConversionError.h"
#include "IntegerText.h"

namespace {

bool isBlank(QChar c) {
    return c.unicode() >= 1 && c.unicode() <= 32;
}

} // namespace

QStringList SplitIntervalText(const QString& text) {
    QStringList items;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && isBlank(text[i]))
        ++i;
    while (i < n) {
        const qsizetype start = i;
        while (i < n && text[i] != u':' && !isBlank(text[i]))
            ++i;
        items.append(text.mid(start, i - start));
        while (i < n && isBlank(text[i]))
            ++i;
        if (i < n && text[i] == u':') {
            // "5:" gives "5" and an empty item; in "5: " the colon is not the last character, so
            // only "5" comes out.
            if (i == n - 1)
                items.append(QString());
            ++i;
            while (i < n && isBlank(text[i]))
                ++i;
        }
    }
    return items;
}

int32_t IntervalItem(const QStringList& items, int index) {
    if (index < 0 || index >= items.size())
        throw ConversionError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return StrToInt(items.at(index));
}
