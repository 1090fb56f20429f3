#pragma once
// TUSBData: the one device record. It holds the connection to the module and both report buffers.
#include "Commands.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class HidDevice;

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
