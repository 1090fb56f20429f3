#include "CalibrationMath.h"

#include "ConversionError.h"

#include <cmath>

namespace {

[[noreturn]] void overflow() {
    throw ConversionError(QStringLiteral("Floating point overflow"));
}

[[noreturn]] void invalidOperation() {
    throw ConversionError(QStringLiteral("Invalid floating point operation"));
}

} // namespace

long double CorrectedQuotient(long double reference, long double present, long double measured) {
    const long double product = reference * present;
    if (std::isnan(product))
        invalidOperation();
    if (std::isinf(product))
        overflow();
    if (measured == 0) {
        if (product == 0)
            invalidOperation();
        throw ConversionError(QStringLiteral("Floating point division by zero"));
    }
    const long double quotient = product / measured;
    if (std::isnan(quotient))
        invalidOperation();
    if (std::isinf(quotient))
        overflow();
    return quotient;
}

int64_t TruncateQuotient(long double quotient) {
    const long double truncated = std::trunc(quotient);
    // Both bounds are exact in extended precision; 2^63 itself no longer fits.
    const long double limit = std::ldexp(1.0L, 63);
    if (std::isnan(truncated) || truncated >= limit || truncated < -limit)
        invalidOperation();
    return static_cast<int64_t>(truncated);
}

float ToSingleChecked(long double value) {
    if (std::isnan(value))
        return static_cast<float>(value);
    // Halfway between FLT_MAX (2^128 - 2^104) and 2^128: from here on the nearest float, ties
    // to even, is infinity. Checked before the cast, which is undefined out of range.
    const long double roundsToInfinity = std::ldexp(1.0L, 128) - std::ldexp(1.0L, 103);
    if (std::fabs(value) >= roundsToInfinity)
        overflow();
    return static_cast<float>(value);
}

uint16_t CorrectedCoefficient(long double reference, long double present, long double measured) {
    const int64_t coefficient = TruncateQuotient(CorrectedQuotient(reference, present, measured));
    // A result outside the coefficient's 16 bits is refused rather than cut down to them.
    if (coefficient < 0 || coefficient > 65535)
        throw ConversionError(QStringLiteral("Рассчитанный коэффициент %1 вне диапазона 0..65535")
                                  .arg(qint64(coefficient)));
    return uint16_t(coefficient);
}
