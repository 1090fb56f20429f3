#include "IntegerText.h"

#include "ConversionError.h"

namespace {

[[noreturn]] void refuse(const QString& text) {
    throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

int32_t StrToInt(const QString& text) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] == u' ')
        ++i;

    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    bool hex = false;
    if (i < n && text[i] == u'$') {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }

    if (i == n)
        refuse(text); // empty, or a sign or prefix with no digits after it

    // Accumulated as a magnitude in 64 bits; the limit check runs after every digit, so it
    // never overflows however many digits follow.
    const int base = hex ? 16 : 10;
    const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 2147483648ull : 2147483647ull);
    uint64_t magnitude = 0;
    for (; i < n; ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0 || digit >= base)
            refuse(text);
        magnitude = magnitude * base + digit;
        if (magnitude > limit)
            refuse(text);
    }

    // Hexadecimal is a bit pattern: reinterpret, then apply the sign with wrap-around.
    const uint32_t bits = static_cast<uint32_t>(magnitude);
    const uint32_t result = negative ? 0u - bits : bits;
    return static_cast<int32_t>(result);
}

QString FormatTwoDigits(unsigned value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}
