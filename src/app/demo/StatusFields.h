#pragma once
// The StatusReport fields by name, as the console's `set FIELD VALUE` and the panel address them:
// where each sits in the 64 data bytes and how its value is written there.
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

struct StatusField {
    enum Kind { U8, U16, I32, F32 };
    const char* name;
    int offset;
    Kind kind;
};

// The field of that name (letter case ignored), or nothing. EndMark and StatusMark are not
// fields one can set: each report of the module sets its own.
std::optional<StatusField> findStatusField(const QString& name);

// A value for a field, checked against the field's range.
struct StatusValue {
    StatusField field;
    int64_t integer = 0; // U8, U16, I32
    float real = 0;      // F32
};

// Parses `text` for `field`: decimal integers within the field's range, or a decimal number with
// a point for the two floats. On failure returns nothing and sets *error to a short reason.
std::optional<StatusValue> parseStatusValue(const StatusField& field, const QString& text,
                                            QString* error);

// Writes the value at its field's offset, little-endian.
void putStatusValue(std::array<uint8_t, 64>& data, const StatusValue& value);
