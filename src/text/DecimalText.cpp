#include "DecimalText.h"

#include "ConversionError.h"
#include "LocaleSeparator.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <string>
#include <system_error>

namespace {

[[noreturn]] void refuse(const QString& text) {
    throw ConversionError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
}

bool isAsciiDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// The decimal order of magnitude of a non-zero number given as its digits and exponent
// text: 0 for 1..9.99, -3 for 0.001. Saturates far beyond any range that matters here.
long long decimalOrder(const std::string& intDigits, const std::string& fracDigits,
                       const std::string& exponent) {
    constexpr long long saturation = 1000000000;
    long long order = 0;
    const auto firstNonZero = intDigits.find_first_not_of('0');
    if (firstNonZero != std::string::npos) {
        order = static_cast<long long>(intDigits.size() - firstNonZero) - 1;
    } else {
        const auto fracNonZero = fracDigits.find_first_not_of('0');
        order = -static_cast<long long>(fracNonZero == std::string::npos ? 0 : fracNonZero) - 1;
    }
    long long exp = 0;
    for (char c : exponent) {
        if (c >= '0' && c <= '9' && exp < saturation)
            exp = exp * 10 + (c - '0');
    }
    return order + (!exponent.empty() && exponent[0] == '-' ? -exp : exp);
}

// Reads "[-]int.frac[e[sign]digits]" into extended precision, correctly rounded.
std::from_chars_result readExtended(const char* first, const char* last, long double& value) {
#if defined(__MINGW32__)
    // MinGW's libstdc++ reads a long double through double (it has no uselocale() for its
    // strtold path), which would cost the 11 extra bits of the calibration arithmetic. The
    // runtime's own __mingw_strtold rounds to the full 64-bit mantissa; it reads the C
    // library's decimal point, so the point is put in as that.
    std::string text(first, last);
    const char point = *std::localeconv()->decimal_point;
    if (point != '.')
        std::replace(text.begin(), text.end(), '.', point);
    char* end = nullptr;
    errno = 0;
    value = __mingw_strtold(text.c_str(), &end);
    const char* stop = first + (end - text.c_str());
    if (errno == ERANGE)
        return {stop, std::errc::result_out_of_range};
    return {stop, end == text.c_str() ? std::errc::invalid_argument : std::errc()};
#else
    return std::from_chars(first, last, value);
#endif
}

} // namespace

long double StrToFloat(const QString& text) {
    const QString separator = LocaleDecimalSeparator();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] == u' ')
        ++i;

    // The text is checked here against our own grammar and rewritten in the one form that
    // readExtended reads: "[-]int.frac[e[sign]digits]", never swayed by the process's C locale
    // (Qt sets LC_NUMERIC from the environment), and rounded exactly.
    std::string normal;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-')
            normal += '-';
        ++i;
    }

    std::string intDigits, fracDigits;
    while (i < n && isAsciiDigit(text[i]))
        intDigits += static_cast<char>(text[i++].unicode());
    bool hasSeparator = false;
    if (!separator.isEmpty() && QStringView(text).sliced(i).startsWith(separator)) {
        hasSeparator = true;
        i += separator.size();
        while (i < n && isAsciiDigit(text[i]))
            fracDigits += static_cast<char>(text[i++].unicode());
    }
    if (intDigits.empty() && fracDigits.empty() && !hasSeparator)
        refuse(text); // no number at all: empty, blanks, a lone sign, or "E5"

    std::string exponent;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            exponent += static_cast<char>(text[i++].unicode());
        const qsizetype firstDigit = i;
        while (i < n && isAsciiDigit(text[i]))
            exponent += static_cast<char>(text[i++].unicode());
        if (i == firstDigit)
            refuse(text);
    }

    while (i < n && text[i] == u' ')
        ++i;
    if (i != n)
        refuse(text);

    normal += intDigits.empty() ? std::string("0") : intDigits;
    normal += '.';
    normal += fracDigits.empty() ? std::string("0") : fracDigits;
    if (!exponent.empty())
        normal += 'e' + exponent;

    long double value = 0;
    const char* first = normal.data();
    const char* last = first + normal.size();
    const auto [end, ec] = readExtended(first, last, value);
    if (ec == std::errc::result_out_of_range) {
        // from_chars reports underflow and overflow alike. Only overflow is refused; a value
        // too small for extended precision reads as zero, which is what any caller would make
        // of it. Out of range means a decimal order of magnitude near +-4932, so its sign tells.
        if (decimalOrder(intDigits, fracDigits, exponent) >= 0)
            refuse(text);
        return normal[0] == '-' ? -0.0L : 0.0L;
    }
    if (ec != std::errc() || end != last)
        refuse(text);
    return value;
}
