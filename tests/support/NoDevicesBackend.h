#pragma once
// A HID backend with no devices at all: the window as it is with nothing plugged in.
#include "DeviceWatcher.h"
#include "HidBackend.h"

class NoDevicesBackend : public HidBackend {
public:
    std::vector<HidDeviceInfo> enumerate() override { return {}; }
    HidOpenResult open(const HidDeviceInfo&) override {
        return {nullptr, HidOpenError::CannotOpen};
    }
    std::unique_ptr<DeviceWatcher> createWatcher() override {
        return std::make_unique<DeviceWatcher>();
    }
    std::unique_ptr<HidDeviceLock> tryLock(const HidDeviceInfo&, HidLockStatus* status,
                                           QString*) override {
        *status = HidLockStatus::Unavailable;
        return nullptr;
    }
};
