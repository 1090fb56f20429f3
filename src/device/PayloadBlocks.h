#pragma once
// The two payload records sent to the module: CmdSettings carries a TSettingsBlock,
// CmdWriteCoef and CmdWriteShunt a TShuntBlock.
#include <array>
#include <cstdint>

struct TSettingsBlock {
    static constexpr int Size = 16;
    // Byte offsets of the fields.
    enum Offset : int {
        oBaudRate = 0,
        oRunHours = 4,
        oRunMinutes = 5,
        oRunSeconds = 6,
        oSleepHours = 7,
        oSleepMinutes = 8,
        oSleepSeconds = 9,
        oModbusAddress = 10,
        oSleepMode = 11,
        oVoltageThreshold = 12,
    };
    int32_t BaudRate = 0;
    uint8_t RunHours = 0, RunMinutes = 0, RunSeconds = 0;
    uint8_t SleepHours = 0, SleepMinutes = 0, SleepSeconds = 0;
    uint8_t ModbusAddress = 0;
    uint8_t SleepMode = 0;
    int32_t VoltageThreshold = 0;

    std::array<uint8_t, Size> toBytes() const;
    static TSettingsBlock fromBytes(const uint8_t* data16);
};

struct TShuntBlock {
    static constexpr int Size = 10;
    // Byte offsets of the fields.
    enum Offset : int {
        oCurrentCoef = 0,
        oShuntCurrentMax = 2,
        oShuntResistance = 6,
    };
    uint16_t CurrentCoef = 0;
    float ShuntCurrentMax = 0;
    float ShuntResistance = 0;

    std::array<uint8_t, Size> toBytes() const;
    static TShuntBlock fromBytes(const uint8_t* data10);
};
