#pragma once
// The program's state: the device record, the module's settings as the operator edits them and
// the flags of the command exchange. Main thread only.
#include "Commands.h"
#include "PayloadBlocks.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class HidDevice;

// TUSBData: the one device record. It holds the connection to the module and both report buffers.
struct TUSBDataRecord {
    uint8_t Connected = 0;
    int32_t VendorID = 0;
    int32_t ProductID = 0;
    QString Manufacturer;
    QString Product;
    QString SerialNumber;
    std::array<uint8_t, OutReportSize> OutReport{};
    std::array<uint8_t, InReportSize> InReport{};
    int32_t LastReportID = 0;
    // The device object of the module in use; shared with the controller's list, so it stays
    // valid after an unplug for as long as this record refers to it.
    std::shared_ptr<HidDevice> Device;
    int32_t DeviceIndex = 0;
    int32_t ErrorCount = 0;
};

extern TUSBDataRecord TUSBData;

// The program's one copy of the module's settings, with the operator's edits laid over them.
extern TSettingsBlock SettingsBlock;

// Globals of the exchange, all zero at start.
extern uint8_t AnswerReceived;
extern uint32_t OutReportLength;
extern uint32_t BytesWritten;
// Set by the debug switch: a write time-out is then shown at once.
extern uint8_t DebugMode;

// Puts the records and flags above, and the "terminating" flag, back to their start-up values.
void ResetProgramState();
