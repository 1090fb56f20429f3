#pragma once
// Whole numbers as the operator types and reads them.
#include <cstdint>
#include <QString>

// Reads a signed 32-bit integer: leading spaces, an optional sign, then decimal digits, or
// hexadecimal digits after "$", "0x" or "0X", up to the end of the text. Hexadecimal takes
// up to FFFFFFFF and wraps into the signed range ("$FFFFFFFF" is -1); decimal must fit it.
// Throws ConversionError("'<text>' is not a valid integer value") otherwise.
int32_t StrToInt(const QString& text);

// The "00" number format: at least two digits (5 -> "05", 200 -> "200").
QString FormatTwoDigits(unsigned value);
