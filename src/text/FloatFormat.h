#pragma once
#include <QString>

// The general floating-point format: 15 significant digits without trailing zeros, fixed
// notation when 1E-5 <= |x| < 1E15 after rounding, otherwise scientific ("1E-6", "1.5E20",
// "-2.5E-7": no "+" and no leading zeros in the exponent). Uses the locale's decimal
// separator and no group separators. 0 shows "0"; infinities and NaN show "INF", "-INF" and
// "NAN".
QString FloatToStrGeneral(long double value);
