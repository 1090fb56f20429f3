/*
 * Describes the status report twice: as byte offsets for the wire form and as ordinary members for
 * the program. The conversions tie the two together, so the member order and its padding do not
 * affect the bytes. A new field needs an offset, a member and a line in both conversions.
 */
#pragma once
// The 64 data bytes of the module's input report.
#include <array>
#include <cstdint>

struct TStatusReport {
    // Byte offsets of the fields.
    enum Offset : int {
        oBaudRate = 0,
        oRunHours = 4,
        oRunMinutes = 5,
        oRunSeconds = 6,
        oSleepHours = 7,
        oSleepMinutes = 8,
        oSleepSeconds = 9,
        oLampState = 10,
        oInput1State = 11,
        oInput2State = 12,
        oUsbState = 13,
        oRelayState = 14,
        oOut24VState = 15,
        oModbusAddress = 16,
        oSleepMode = 17,
        oWakeRelay = 18,
        oWake24V = 19,
        oWakeRS232 = 20,
        oPortCounter = 21,
        // Takes bytes 23 to 26, so VoltageThreshold follows at 27 with no alignment gap.
        oVoltage = 23,
        oVoltageThreshold = 27,
        oWakeLamp = 31,
        oSupplyVoltage = 32,
        oCurrent = 36,
        oCurrentCoef = 38,
        oShuntCurrentMax = 40,
        oShuntResistance = 44,
        // ShuntResistance ends at byte 47; the two marks sit in the last two bytes of the 64.
        oEndMark = 62,
        oStatusMark = 63,
    };

    int32_t BaudRate = 0;
    uint8_t RunHours = 0, RunMinutes = 0, RunSeconds = 0;
    uint8_t SleepHours = 0, SleepMinutes = 0, SleepSeconds = 0;
    uint8_t LampState = 0, Input1State = 0, Input2State = 0, UsbState = 0;
    uint8_t RelayState = 0, Out24VState = 0, ModbusAddress = 0, SleepMode = 0;
    uint8_t WakeRelay = 0, Wake24V = 0, WakeRS232 = 0;
    uint16_t PortCounter = 0;
    int32_t Voltage = 0, VoltageThreshold = 0;
    uint8_t WakeLamp = 0;
    int32_t SupplyVoltage = 0;
    uint16_t Current = 0, CurrentCoef = 0;
    float ShuntCurrentMax = 0, ShuntResistance = 0;
    uint8_t EndMark = 0, StatusMark = 0;

    static TStatusReport fromBytes(const uint8_t* data64);
    std::array<uint8_t, 64> toBytes() const; // reserved bytes 48..61 are 0
};
