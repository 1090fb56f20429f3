#pragma once
// The awake and sleep interval texts of the masked edits, e.g. " 05:30:00" or "123:45:06".
#include <cstdint>
#include <QStringList>

// Splits an interval text into items. Blanks (codes 1 to 32) at the start are skipped; an
// item is the longest run of characters that are neither ":" nor blanks (it may be empty);
// blanks after it are skipped; a ":" is skipped with the blanks after it, and adds an empty
// item when it is the last character of the text. So blanks separate items like ":" does:
// "1 2:30:00" gives 1, 2, 30, 00.
QStringList SplitIntervalText(const QString& text);

// The integer value of item `index`. Throws ConversionError("List index out of bounds (<index>)")
// when there is no such item, or StrToInt's error when the item is no integer.
int32_t IntervalItem(const QStringList& items, int index);
