#include "PayloadBlocks.h"

#include "ByteOrder.h"

TSettingsBlock SettingsBlock;

std::array<uint8_t, TSettingsBlock::Size> TSettingsBlock::toBytes() const {
    std::array<uint8_t, Size> a{};
    le::putI32(&a[0], BaudRate);
    a[4] = RunHours;
    a[5] = RunMinutes;
    a[6] = RunSeconds;
    a[7] = SleepHours;
    a[8] = SleepMinutes;
    a[9] = SleepSeconds;
    a[10] = ModbusAddress;
    a[11] = SleepMode;
    le::putI32(&a[12], VoltageThreshold);
    return a;
}

TSettingsBlock TSettingsBlock::fromBytes(const uint8_t* d) {
    TSettingsBlock s;
    s.BaudRate = le::getI32(d);
    s.RunHours = d[4];
    s.RunMinutes = d[5];
    s.RunSeconds = d[6];
    s.SleepHours = d[7];
    s.SleepMinutes = d[8];
    s.SleepSeconds = d[9];
    s.ModbusAddress = d[10];
    s.SleepMode = d[11];
    s.VoltageThreshold = le::getI32(d + 12);
    return s;
}

std::array<uint8_t, TShuntBlock::Size> TShuntBlock::toBytes() const {
    std::array<uint8_t, Size> a{};
    le::putU16(&a[0], CurrentCoef);
    le::putF32(&a[2], ShuntCurrentMax);
    le::putF32(&a[6], ShuntResistance);
    return a;
}

TShuntBlock TShuntBlock::fromBytes(const uint8_t* d) {
    TShuntBlock s;
    s.CurrentCoef = le::getU16(d);
    s.ShuntCurrentMax = le::getF32(d + 2);
    s.ShuntResistance = le::getF32(d + 6);
    return s;
}
