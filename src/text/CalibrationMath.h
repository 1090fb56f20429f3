#pragma once
// The arithmetic of the current calibration, with the floating-point faults that the x87 unit
// would raise detected explicitly and thrown as ConversionError with their messages.
#include <cstdint>

// reference * present / measured in extended precision, the product first. Throws
// "Floating point division by zero" (measured 0, product not 0), "Invalid floating point
// operation" (0/0 or NaN) or "Floating point overflow" (a result beyond the extended range).
long double CorrectedQuotient(long double reference, long double present, long double measured);

// The quotient truncated toward zero (1111.9 -> 1111, -0.5 -> 0). Throws "Invalid floating
// point operation" when it does not fit a signed 64-bit integer. The caller decides what to
// do with values outside 0..65535.
int64_t TruncateQuotient(long double quotient);

// The nearest single-precision value. Throws "Floating point overflow" when that would be
// infinite (values that round to FLT_MAX pass). NaN passes through.
float ToSingleChecked(long double value);

// The corrected coefficient of the calibration: the truncated quotient, with the errors of both
// and "Рассчитанный коэффициент <n> вне диапазона 0..65535" for results beyond 16 bits.
uint16_t CorrectedCoefficient(long double reference, long double present, long double measured);
