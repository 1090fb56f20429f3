#include "FloatFormat.h"

#include "LocaleSeparator.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr int Precision = 15;

} // namespace

QString FloatToStrGeneral(long double value) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0)
        return QStringLiteral("0"); // negative zero too

    // Correctly rounded to 15 significant digits, independent of the C locale:
    // "d.dddddddddddddde<sign>dd". The exponent is that of the rounded value, so 999999999999999.9
    // comes out as 1e+15 and goes to scientific notation.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific, Precision - 1);
    const char* e = std::find(buffer, result.ptr, 'e');
    QString digits =
        QString::fromLatin1(buffer, 1) + QString::fromLatin1(buffer + 2, e - buffer - 2);
    const char* exponentStart = e[1] == '+' ? e + 2 : e + 1; // from_chars takes no '+'
    int exponent = 0;
    std::from_chars(exponentStart, result.ptr, exponent);
    while (digits.size() > 1 && digits.endsWith(u'0'))
        digits.chop(1);

    const QString separator = LocaleDecimalSeparator();
    QString text = value < 0 ? QStringLiteral("-") : QString();
    if (exponent < -5 || exponent >= Precision) {
        text += digits.front();
        if (digits.size() > 1)
            text += separator + digits.mid(1);
        text += QStringLiteral("E") + QString::number(exponent);
    } else if (exponent < 0) {
        text += QStringLiteral("0") + separator + QString(-exponent - 1, u'0') + digits;
    } else if (digits.size() > exponent + 1) {
        text += digits.left(exponent + 1) + separator + digits.mid(exponent + 1);
    } else {
        text += digits + QString(exponent + 1 - digits.size(), u'0');
    }
    return text;
}
