#pragma once
// The real HID backend, over hidapi 0.13 (the hidraw backend on Linux).
//
// Construct one on the main thread after QCoreApplication exists, keep it for the program's
// life, and hand it to the DeviceController:
//     HidapiBackend backend;
//     DeviceController controller(backend);
//
// Threads: hidapi is not thread-safe on one handle (in 0.13 every call replaces the handle's error
// text). Each HidConnection from open() owns one handle and must be used by one thread at a
// time; its string queries count as calls on the handle too. Open the device twice to read on
// one thread while another writes. enumerate() and open() touch hidapi's global error text, so
// they belong to the main thread only.
//
// A connection does not refer to the backend: a writer thread may keep one past the backend's
// end. hid_exit() is never called, because such a thread may still be inside hidapi when the
// program ends; what hidapi keeps globally goes with the process.
#include "HidBackend.h"

#include <string>

class HidapiBackend : public HidBackend {
public:
    // sysRoot is put in front of the Linux sysfs paths read for report lengths and instance
    // identity; "" reads the live system (tests give a temporary tree).
    explicit HidapiBackend(std::string sysRoot = {});
    ~HidapiBackend() override;

    std::vector<HidDeviceInfo> enumerate() override;
    // Can be called repeatedly for the same device; every call opens a handle of its own.
    HidOpenResult open(const HidDeviceInfo& info) override;
    // Linux: a udev monitor on hidraw nodes. Windows: the device-node broadcast.
    std::unique_ptr<DeviceWatcher> createWatcher() override;
    // On the device node itself (DeviceNodeLock.h).
    std::unique_ptr<HidDeviceLock> tryLock(const HidDeviceInfo& info, HidLockStatus* status,
                                           QString* detail) override;

private:
    std::string m_sysRoot;
    bool m_started = false; // hid_init() succeeded
};
