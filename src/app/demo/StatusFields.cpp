/*
 * Turns a field name and a text into bytes of the 64-byte status data in three steps:
 * findStatusField() looks up the field, parseStatusValue() checks the text against it, and
 * putStatusValue() writes the result. One table gives each name its offset and kind, and the kind
 * decides both the accepted range and the width written. A StatusValue carries its own copy of the
 * field, so writing needs no second lookup.
 */
#include "StatusFields.h"

#include "ByteOrder.h"
#include "StatusReport.h"

#include <cmath>
#include <limits>

namespace {

using R = TStatusReport;
// The kind must match the width of the field at that offset: putStatusValue() goes by it alone,
// and too wide a kind would overwrite the next field.
constexpr StatusField Fields[] = {
    {"BaudRate", R::oBaudRate, StatusField::I32},
    {"RunHours", R::oRunHours, StatusField::U8},
    {"RunMinutes", R::oRunMinutes, StatusField::U8},
    {"RunSeconds", R::oRunSeconds, StatusField::U8},
    {"SleepHours", R::oSleepHours, StatusField::U8},
    {"SleepMinutes", R::oSleepMinutes, StatusField::U8},
    {"SleepSeconds", R::oSleepSeconds, StatusField::U8},
    {"LampState", R::oLampState, StatusField::U8},
    {"Input1State", R::oInput1State, StatusField::U8},
    {"Input2State", R::oInput2State, StatusField::U8},
    {"UsbState", R::oUsbState, StatusField::U8},
    {"RelayState", R::oRelayState, StatusField::U8},
    {"Out24VState", R::oOut24VState, StatusField::U8},
    {"ModbusAddress", R::oModbusAddress, StatusField::U8},
    {"SleepMode", R::oSleepMode, StatusField::U8},
    {"WakeRelay", R::oWakeRelay, StatusField::U8},
    {"Wake24V", R::oWake24V, StatusField::U8},
    {"WakeRS232", R::oWakeRS232, StatusField::U8},
    {"PortCounter", R::oPortCounter, StatusField::U16},
    {"Voltage", R::oVoltage, StatusField::I32},
    {"VoltageThreshold", R::oVoltageThreshold, StatusField::I32},
    {"WakeLamp", R::oWakeLamp, StatusField::U8},
    {"SupplyVoltage", R::oSupplyVoltage, StatusField::I32},
    {"Current", R::oCurrent, StatusField::U16},
    {"CurrentCoef", R::oCurrentCoef, StatusField::U16},
    {"ShuntCurrentMax", R::oShuntCurrentMax, StatusField::F32},
    {"ShuntResistance", R::oShuntResistance, StatusField::F32},
};

} // namespace

// Compares whole names, so "voltage" finds Voltage and not VoltageThreshold. The result is a copy
// whose name points at a string literal, valid for the whole run.
std::optional<StatusField> findStatusField(const QString& name) {
    for (const StatusField& f : Fields)
        if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
            return f;
    return std::nullopt;
}

std::optional<StatusValue> parseStatusValue(const StatusField& field, const QString& text,
                                            QString* error) {
    StatusValue value{field};
    bool ok = false;
    if (field.kind == StatusField::F32) {
        // The console speaks C, whatever the operator's locale: a point, never a comma.
        const double d = text.toDouble(&ok);
        if (!ok || !std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) {
            *error =
                QStringLiteral("'%1' is no number for %2").arg(text, QLatin1String(field.name));
            return std::nullopt;
        }
        value.real = float(d);
        return value;
    }
    // Parsed in 64 bits so the range check sees the number as typed: 70000 for a U16 is refused,
    // where a narrowed value would pass as 4464.
    const qlonglong n = text.toLongLong(&ok, 10);
    qlonglong low = 0, high = 0;
    switch (field.kind) {
    case StatusField::U8:
        high = 255;
        break;
    case StatusField::U16:
        high = 65535;
        break;
    // Only I32 gets here, as F32 has returned above. The unsigned kinds keep low at 0, so -1 is
    // refused for them.
    default:
        low = std::numeric_limits<int32_t>::min();
        high = std::numeric_limits<int32_t>::max();
        break;
    }
    // A failed parse leaves n at 0, which lies in every range, so ok has to be tested as well.
    if (!ok || n < low || n > high) {
        *error =
            QStringLiteral("'%1' is not a whole number in %2..%3 for %4")
                .arg(text, QString::number(low), QString::number(high), QLatin1String(field.name));
        return std::nullopt;
    }
    value.integer = n;
    return value;
}

// Expects a value from parseStatusValue(): its range check is what keeps the narrowing casts below
// from losing digits. A U16 of 300 (0x012C) is stored as 2C 01.
void putStatusValue(std::array<uint8_t, 64>& data, const StatusValue& value) {
    uint8_t* p = data.data() + value.field.offset;
    switch (value.field.kind) {
    case StatusField::U8:
        *p = uint8_t(value.integer);
        break;
    case StatusField::U16:
        le::putU16(p, uint16_t(value.integer));
        break;
    case StatusField::I32:
        le::putI32(p, int32_t(value.integer));
        break;
    case StatusField::F32:
        le::putF32(p, value.real);
        break;
    }
}
