// The number texts an operator types (whole numbers, decimals, interval texts) on arbitrary
// text: each either gives a value or raises the conversion error, nothing else.
#include "ConversionError.h"
#include "DecimalText.h"
#include "IntegerText.h"
#include "IntervalText.h"

#include <QString>
#include <QStringList>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    try {
        const int32_t n = StrToInt(text);
        // A decimal number reads back as itself.
        if (!text.contains(QLatin1Char('$')) &&
            !text.contains(QLatin1Char('x'), Qt::CaseInsensitive) &&
            StrToInt(QString::number(n)) != n)
            std::abort();
    } catch (const ConversionError&) {
    }

    try {
        StrToFloat(text);
    } catch (const ConversionError&) {
    }

    const QStringList items = SplitIntervalText(text);
    for (int i = 0; i <= items.size(); ++i) {
        try {
            IntervalItem(items, i);
        } catch (const ConversionError&) {
        }
    }
    if (!items.isEmpty())
        FormatTwoDigits(unsigned(items.size()));
    return 0;
}
