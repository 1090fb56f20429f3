/*
 * Translates the 64-byte status report into a struct and back. Both directions use the one offset
 * table in the header, and single bytes are copied as they are while wider fields go through the
 * le helpers. Neither direction checks the marks or any range, so judging the content is left to
 * the caller.
 */
#include "StatusReport.h"

#include "ByteOrder.h"

// Reads as far as index 63, so the pointer must cover a full 64 bytes; a shorter buffer would be
// read past its end.
TStatusReport TStatusReport::fromBytes(const uint8_t* d) {
    TStatusReport r;
    r.BaudRate = le::getI32(d + oBaudRate);
    r.RunHours = d[oRunHours];
    r.RunMinutes = d[oRunMinutes];
    r.RunSeconds = d[oRunSeconds];
    r.SleepHours = d[oSleepHours];
    r.SleepMinutes = d[oSleepMinutes];
    r.SleepSeconds = d[oSleepSeconds];
    r.LampState = d[oLampState];
    r.Input1State = d[oInput1State];
    r.Input2State = d[oInput2State];
    r.UsbState = d[oUsbState];
    r.RelayState = d[oRelayState];
    r.Out24VState = d[oOut24VState];
    r.ModbusAddress = d[oModbusAddress];
    r.SleepMode = d[oSleepMode];
    r.WakeRelay = d[oWakeRelay];
    r.Wake24V = d[oWake24V];
    r.WakeRS232 = d[oWakeRS232];
    // Two bytes wide at an odd offset (21 and 22), which puts Voltage at 23; these fields cannot
    // be read by casting the buffer to a struct.
    r.PortCounter = le::getU16(d + oPortCounter);
    r.Voltage = le::getI32(d + oVoltage);
    r.VoltageThreshold = le::getI32(d + oVoltageThreshold);
    r.WakeLamp = d[oWakeLamp];
    r.SupplyVoltage = le::getI32(d + oSupplyVoltage);
    r.Current = le::getU16(d + oCurrent);
    r.CurrentCoef = le::getU16(d + oCurrentCoef);
    r.ShuntCurrentMax = le::getF32(d + oShuntCurrentMax);
    r.ShuntResistance = le::getF32(d + oShuntResistance);
    // Bytes 48 to 61 are skipped and not kept, so a report passed through fromBytes() and
    // toBytes() comes back with zeros there.
    r.EndMark = d[oEndMark];
    r.StatusMark = d[oStatusMark];
    return r;
}

std::array<uint8_t, 64> TStatusReport::toBytes() const {
    // The braces zero the array; without them the reserved bytes, which no line below writes,
    // would be indeterminate.
    std::array<uint8_t, 64> a{};
    uint8_t* d = a.data();
    le::putI32(d + oBaudRate, BaudRate);
    d[oRunHours] = RunHours;
    d[oRunMinutes] = RunMinutes;
    d[oRunSeconds] = RunSeconds;
    d[oSleepHours] = SleepHours;
    d[oSleepMinutes] = SleepMinutes;
    d[oSleepSeconds] = SleepSeconds;
    d[oLampState] = LampState;
    d[oInput1State] = Input1State;
    d[oInput2State] = Input2State;
    d[oUsbState] = UsbState;
    d[oRelayState] = RelayState;
    d[oOut24VState] = Out24VState;
    d[oModbusAddress] = ModbusAddress;
    d[oSleepMode] = SleepMode;
    d[oWakeRelay] = WakeRelay;
    d[oWake24V] = Wake24V;
    d[oWakeRS232] = WakeRS232;
    le::putU16(d + oPortCounter, PortCounter);
    le::putI32(d + oVoltage, Voltage);
    le::putI32(d + oVoltageThreshold, VoltageThreshold);
    d[oWakeLamp] = WakeLamp;
    le::putI32(d + oSupplyVoltage, SupplyVoltage);
    le::putU16(d + oCurrent, Current);
    le::putU16(d + oCurrentCoef, CurrentCoef);
    le::putF32(d + oShuntCurrentMax, ShuntCurrentMax);
    le::putF32(d + oShuntResistance, ShuntResistance);
    d[oEndMark] = EndMark;
    d[oStatusMark] = StatusMark;
    return a;
}
