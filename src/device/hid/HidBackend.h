#pragma once
// Our HID platform: what the device controller needs from the system's HID access.
// HidapiBackend is the real one; SimulatedBackend (device/sim) serves tests and the demo.
//
// Threads: enumerate(), open() and createWatcher() are called on the main thread only; tryLock()
// from any thread, and a lock may be let go on any.
// A HidConnection is used by one thread at a time: the reader's connection by its read thread,
// the write connection by the device's writer thread (HidWriter).
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DeviceWatcher;

struct HidDeviceInfo {
    std::string path;       // handed back to HidBackend::open
    std::string instanceId; // identity of one device interface for as long as it stays plugged in
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    // As the enumeration saw them; used when the device cannot be opened for reading and writing.
    QString manufacturer;
    QString product;
    QString serialNumber;
};

class HidConnection {
public:
    virtual ~HidConnection() = default;
    // Reads one input report into buf, report ID first (0 for devices without numbered reports),
    // then the data. Returns the number of bytes stored, 0 on time-out, -1 on failure.
    virtual int read(uint8_t* buf, size_t size, int timeoutMs) = 0;
    // Writes one output report whose first byte is the report ID. Returns the bytes written or -1.
    virtual int write(const uint8_t* data, size_t size) = 0;
    virtual QString manufacturer() = 0;
    virtual QString product() = 0;
    virtual QString serialNumber() = 0;
    // Report lengths in bytes including the report ID byte (65 for the module).
    virtual int inputReportLength() = 0;
    virtual int outputReportLength() = 0;
    // True once a failed read or write showed that the device itself is gone.
    virtual bool isGone() const = 0;
};

enum class HidOpenError {
    None,
    CannotOpen, // the device could not be opened or identified at all
    NoAccess,   // the device exists and was identified, but reading and writing are refused
};

// A module's lock, held for as long as the object lives. The system drops it when the program ends
// in any way, so it never goes stale.
class HidDeviceLock {
public:
    virtual ~HidDeviceLock() = default;
};

enum class HidLockStatus {
    Locked,
    Held,        // another program (or another lock object) holds it
    Unavailable, // no lock can be taken on this device: the caller goes on without one
};

struct HidOpenResult {
    std::unique_ptr<HidConnection> connection; // set only when error is None
    HidOpenError error = HidOpenError::None;
};

class HidBackend {
public:
    virtual ~HidBackend() = default;
    // The HID device interfaces present now, in the system's order, each path once.
    virtual std::vector<HidDeviceInfo> enumerate() = 0;
    // Opens the device for reading and writing.
    virtual HidOpenResult open(const HidDeviceInfo& info) = 0;
    // The notification source whose devicesChanged() asks the controller for a scan.
    virtual std::unique_ptr<DeviceWatcher> createWatcher() = 0;
    // Tries once to lock the device for this program alone; never waits. The lock lives on the
    // device itself, so only a program that may open the device can hold it. The lock comes
    // back only with Locked; `detail` (optional) says why it is Unavailable.
    virtual std::unique_ptr<HidDeviceLock> tryLock(const HidDeviceInfo& info, HidLockStatus* status,
                                                   QString* detail) = 0;
};
