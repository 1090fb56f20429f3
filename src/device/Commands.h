#pragma once
// The module's identity on the bus and the command codes: byte 1 of every output report.
#include <cstdint>

// USB vendor and product numbers of the module.
constexpr uint16_t ModuleVendorId = 0x10B4;  // 4276
constexpr uint16_t ModuleProductId = 0x210C; // 8460

enum : uint8_t {
    Cmd24Volt = 11,
    CmdStatus = 13,
    CmdLamp = 22,
    CmdSettings = 33,
    CmdRelay = 44,
    CmdWakeRelay = 55,
    CmdWake24V = 66,
    CmdWakeRS232 = 77,
    CmdWakeLamp = 88,
    CmdWriteCoef = 99,
    CmdWriteShunt = 100,
};

// Report sizes the exchange is built for.
constexpr int OutReportSize = 65; // report ID + command code + 63 payload bytes
constexpr int InReportSize = 64;  // data bytes of one input report: one StatusReport
constexpr int MaxPayload = 63;

// A status report is marked by 13 at its last byte; an answer also by 13 in the one before.
constexpr uint8_t StatusMarkValue = 13;
