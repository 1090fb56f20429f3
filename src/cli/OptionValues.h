#pragma once
// Numbers given on the command line. A script runs under any locale, so a decimal point and a
// decimal comma are both taken; every refusal is a Russian CommandLineError naming the option.
#include <QString>

namespace korlctl {

// A whole decimal number within min..max: optional sign, digits, nothing else.
int integerOption(const QString& option, const QString& text, int min, int max);

// A decimal number with "." or "," as separator and an optional exponent, in extended precision.
long double decimalOption(const QString& option, const QString& text);

} // namespace korlctl
