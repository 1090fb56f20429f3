/*
 * Converts one setting between its raw int64_t number and the forms people write, JSON values and
 * typed text. Both readers branch on the field's kind, share the parsers for intervals and the
 * sleep mode, and finish in checkFieldRange, so a number they return has passed the limits. The
 * parsers judge the form of the text and leave most limits to that last check.
 * valuesOutsideProfile runs the same check over values already held, but gathers the refusals
 * instead of stopping at the first.
 */
#include "FieldValues.h"

#include "ConversionError.h"
#include "IntegerText.h"
#include "PrintableText.h"

#include <QRegularExpression>

#include <algorithm>

#include <cmath>

namespace {

// What an operator typed or a file held, echoed in a refusal: data, as everything from outside.
QString quoted(const QString& text) {
    return QStringLiteral("«%1»").arg(printable(text));
}

// Two digits for each part, as profiles write them; hours take a third digit from 100 on, up to
// what the module holds. "0:30:0" is refused rather than guessed at.
int64_t intervalFromText(const QString& text) {
    // Hours are two digits, or three without a leading zero, so "100:00:00" matches and
    // "007:00:00" does not. Minutes and seconds up to 99 pass here; checkFieldRange refuses those
    // above 59.
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{2}|[1-9][0-9]{2}):([0-9]{2}):([0-9]{2})$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        throw FieldValueError(
            QStringLiteral("ожидается время «чч:мм:сс» (по две цифры), а не %1").arg(quoted(text)));
    // The pattern allows three digits at most, so toInt() cannot overflow, and 99 fits a byte, so
    // the parts never overlap. "01:30:05" becomes 65536 + 7680 + 5 = 73221.
    return packInterval(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

// The match is case-sensitive: a profile must spell the words in lower case, while fieldFromText
// lowers typed text before it calls.
int64_t modeFromText(const QString& text) {
    if (text == QLatin1String("modbus"))
        return 1;
    if (text == QLatin1String("timer"))
        return 0;
    throw FieldValueError(
        QStringLiteral("ожидается «modbus» или «timer», а не %1").arg(quoted(text)));
}

// Built from the list checkFieldRange searches, so the refusal always names the speeds in force.
QString speedList() {
    QStringList items;
    for (int32_t speed : modbusSpeeds())
        items << QString::number(speed);
    return items.join(QStringLiteral(", "));
}

} // namespace

void checkFieldRange(SettingsField field, int64_t value) {
    switch (field) {
    case SettingsField::Speed: {
        const auto& speeds = modbusSpeeds();
        // The int32_t speeds widen to int64_t for the comparison, so a huge value is not cut down
        // into a match.
        if (std::find(speeds.begin(), speeds.end(), value) == speeds.end())
            throw FieldValueError(
                QStringLiteral("скорость %1 не из списка %2").arg(value).arg(speedList()));
        return;
    }
    case SettingsField::Address:
    case SettingsField::Threshold: {
        const int64_t max =
            field == SettingsField::Address ? MaxModbusAddress : MaxVoltageThreshold;
        if (value < 0)
            throw FieldValueError(QStringLiteral("%1 меньше 0").arg(value));
        if (value > max)
            throw FieldValueError(QStringLiteral("%1 больше %2").arg(value).arg(max));
        return;
    }
    case SettingsField::RunInterval:
    case SettingsField::SleepInterval: {
        // Hours are everything above bit 16, left unmasked: 999 hours stays 999 and is refused,
        // where a byte mask would turn it into 231. "00:75:00" arrives as 19200 and splits into 0,
        // 75 and 0, so the minutes are refused.
        const int64_t hours = value >> 16, minutes = (value >> 8) & 0xFF, seconds = value & 0xFF;
        if (hours > MaxIntervalHours)
            throw FieldValueError(
                QStringLiteral("часов %1 больше %2").arg(hours).arg(MaxIntervalHours));
        if (minutes > MaxIntervalMinutes)
            throw FieldValueError(
                QStringLiteral("минут %1 больше %2").arg(minutes).arg(MaxIntervalMinutes));
        if (seconds > MaxIntervalSeconds)
            throw FieldValueError(
                QStringLiteral("секунд %1 больше %2").arg(seconds).arg(MaxIntervalSeconds));
        return;
    }
    default: // the sleep mode and the flags: a value from a module may hold neither word
        if (value == 0 || value == 1)
            return;
        // The kind only picks the wording; both kinds allow just 0 and 1.
        if (fieldInfo(field).kind == FieldKind::Mode)
            throw FieldValueError(QStringLiteral("%1 не «modbus» и не «timer»").arg(value));
        throw FieldValueError(QStringLiteral("%1 не true и не false").arg(value));
    }
}

int64_t fieldFromJson(SettingsField field, const QJsonValue& json) {
    int64_t value = 0;
    switch (fieldInfo(field).kind) {
    case FieldKind::Integer: {
        const double d = json.toDouble();
        // Beyond 2^31 no field of the module can hold it, and a double stays exact there.
        if (!json.isDouble() || std::floor(d) != d || std::fabs(d) > 2147483647.0)
            throw FieldValueError(QStringLiteral("ожидается целое число"));
        value = int64_t(d);
        break;
    }
    case FieldKind::Interval:
        // toString() gives an empty string for other types, so without this test a number would be
        // refused as if it were empty text.
        if (!json.isString())
            throw FieldValueError(QStringLiteral("ожидается строка «чч:мм:сс»"));
        value = intervalFromText(json.toString());
        break;
    case FieldKind::Mode:
        if (!json.isString())
            throw FieldValueError(QStringLiteral("ожидается «modbus» или «timer»"));
        value = modeFromText(json.toString());
        break;
    case FieldKind::Flag:
        if (!json.isBool())
            throw FieldValueError(QStringLiteral("ожидается true или false"));
        value = json.toBool() ? 1 : 0;
        break;
    }
    checkFieldRange(field, value);
    return value;
}

// Checks no limits: a sleep mode of 5 becomes the text "5", which fieldFromJson refuses. Callers
// that need a readable profile run valuesOutsideProfile first.
QJsonValue fieldToJson(SettingsField field, int64_t value) {
    switch (fieldInfo(field).kind) {
    case FieldKind::Integer:
        return double(value);
    case FieldKind::Interval:
    case FieldKind::Mode:
        return valueText(field, value);
    case FieldKind::Flag:
        break;
    }
    return value != 0;
}

int64_t fieldFromText(SettingsField field, const QString& text) {
    int64_t value = 0;
    switch (fieldInfo(field).kind) {
    case FieldKind::Integer: {
        // Decimal digits with an optional sign and nothing around them: no spaces, no "$" or
        // "0x" (the window's hexadecimal), so that a cell a spreadsheet padded is refused, not
        // guessed at.
        static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
        if (!integer.match(text).hasMatch())
            throw FieldValueError(QStringLiteral("%1 не целое число").arg(quoted(text)));
        try {
            // The pattern limits the characters, not the length, so a long run of digits can still
            // fail to convert. The error is rethrown as FieldValueError, the one type callers of
            // this function expect for a refusal.
            value = StrToInt(text);
        } catch (const ConversionError&) {
            throw FieldValueError(QStringLiteral("%1 — слишком большое число").arg(quoted(text)));
        }
        break;
    }
    case FieldKind::Interval:
        value = intervalFromText(text);
        break;
    case FieldKind::Mode:
        value = modeFromText(text.toLower());
        break;
    case FieldKind::Flag: {
        const QString word = text.toLower();
        if (word == QLatin1String("on") || word == QLatin1String("1") ||
            word == QLatin1String("true"))
            value = 1;
        else if (word == QLatin1String("off") || word == QLatin1String("0") ||
                 word == QLatin1String("false"))
            value = 0;
        else
            throw FieldValueError(
                QStringLiteral("ожидается on или off, а не %1").arg(quoted(text)));
        break;
    }
    }
    checkFieldRange(field, value);
    return value;
}

QString valuesOutsideProfile(const SettingsValues& values) {
    QStringList reasons;
    for (const FieldInfo& info : settingsFields()) {
        const auto value = values.get(info.field);
        // An absent field is no fault here; only values that are present are checked.
        if (!value)
            continue;
        try {
            checkFieldRange(info.field, *value);
        } catch (const FieldValueError& error) {
            reasons << QStringLiteral("%1: %2").arg(fieldPath(info.field), error.reason());
        }
    }
    return reasons.join(QStringLiteral("; "));
}
