/*
 * Converts the two payload records to and from fixed byte arrays, one field at a time at the
 * offsets the header gives. Each toBytes() has a fromBytes() that reads the same offsets, so a
 * field added to one must be added to the other. No value is range-checked in either direction.
 */
#include "PayloadBlocks.h"

#include "ByteOrder.h"

std::array<uint8_t, TSettingsBlock::Size> TSettingsBlock::toBytes() const {
    std::array<uint8_t, Size> a{};
    uint8_t* d = a.data();
    le::putI32(d + oBaudRate, BaudRate);
    d[oRunHours] = RunHours;
    d[oRunMinutes] = RunMinutes;
    d[oRunSeconds] = RunSeconds;
    d[oSleepHours] = SleepHours;
    d[oSleepMinutes] = SleepMinutes;
    d[oSleepSeconds] = SleepSeconds;
    d[oModbusAddress] = ModbusAddress;
    d[oSleepMode] = SleepMode;
    le::putI32(d + oVoltageThreshold, VoltageThreshold);
    return a;
}

// The caller must supply 16 readable bytes; the last read covers bytes 12 to 15.
TSettingsBlock TSettingsBlock::fromBytes(const uint8_t* d) {
    TSettingsBlock s;
    s.BaudRate = le::getI32(d + oBaudRate);
    s.RunHours = d[oRunHours];
    s.RunMinutes = d[oRunMinutes];
    s.RunSeconds = d[oRunSeconds];
    s.SleepHours = d[oSleepHours];
    s.SleepMinutes = d[oSleepMinutes];
    s.SleepSeconds = d[oSleepSeconds];
    s.ModbusAddress = d[oModbusAddress];
    s.SleepMode = d[oSleepMode];
    s.VoltageThreshold = le::getI32(d + oVoltageThreshold);
    return s;
}

std::array<uint8_t, TShuntBlock::Size> TShuntBlock::toBytes() const {
    std::array<uint8_t, Size> a{};
    uint8_t* d = a.data();
    // CurrentCoef fills bytes 0 and 1, so the first float starts at 2, where a plain struct copy
    // would usually bring padding along.
    le::putU16(d + oCurrentCoef, CurrentCoef);
    le::putF32(d + oShuntCurrentMax, ShuntCurrentMax);
    le::putF32(d + oShuntResistance, ShuntResistance);
    return a;
}

TShuntBlock TShuntBlock::fromBytes(const uint8_t* d) {
    TShuntBlock s;
    s.CurrentCoef = le::getU16(d + oCurrentCoef);
    s.ShuntCurrentMax = le::getF32(d + oShuntCurrentMax);
    s.ShuntResistance = le::getF32(d + oShuntResistance);
    return s;
}
