#pragma once
#include <QString>

// Reads a decimal number written in the user's locale, held in extended precision:
// optional spaces, an optional + or -, digits with at most one decimal separator (the
// locale's; a separator alone reads as 0), an optional exponent (E or e, optional sign,
// digits), optional spaces, nothing else. Throws
// ConversionError("'<text>' is not a valid floating point value") for anything else and for
// a value beyond the extended range. A value too small for that range reads as zero.
long double StrToFloat(const QString& text);
