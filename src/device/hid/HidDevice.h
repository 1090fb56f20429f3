#pragma once
// One HID device interface found by the controller: attributes, identity strings, report lengths,
// the synchronous report write and (once checked out) a read thread.
//
// Ownership: the controller's list and anyone else (TUSBData.Device) share the object through
// std::shared_ptr, so it stays valid after an unplug while anything refers to it. The object is
// created, used and destroyed on the main thread; only HidWriteChannel and the reader cross
// threads.
#include "HidBackend.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class HidReader;

struct HidAttributes {
    uint16_t VendorID = 0;
    uint16_t ProductID = 0;
};

// The part of the capabilities record the exchange reads. Zero when the device is not open.
struct HidCaps {
    uint16_t InputReportByteLength = 0;
    uint16_t OutputReportByteLength = 0;
};

// The write handle of one device, shared between the device object and every write worker
// (std::shared_ptr): a worker whose write outlives its caller's wait still holds an open handle,
// and the handle is closed only when the last of them lets go. The mutex serialises writes: a
// worker whose predecessor is still blocked in the device waits for it.
class HidWriteChannel {
public:
    explicit HidWriteChannel(std::unique_ptr<HidConnection> connection);
    // Blocks until the device has taken the report or refused it. Any thread.
    bool write(const uint8_t* data, size_t size, uint32_t* bytesWritten);
    // Runs f(connection) under the write mutex: the handle serves one call at a time.
    template <class F> auto withConnection(F&& f) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return f(*m_connection);
    }

private:
    std::mutex m_mutex;
    std::unique_ptr<HidConnection> m_connection; // guarded by m_mutex
};

class HidDevice {
public:
    HidDevice(HidDeviceInfo info, std::unique_ptr<HidConnection> connection);
    ~HidDevice();
    HidDevice(const HidDevice&) = delete;
    HidDevice& operator=(const HidDevice&) = delete;

    const HidDeviceInfo& info() const { return m_info; }
    const HidAttributes& Attributes() const { return m_attributes; }
    bool IsPluggedIn() const { return m_pluggedIn; }
    bool IsCheckedOut() const { return m_checkedOut; }

    // Identity strings, read from the device on first request and kept; empty when it has none.
    QString VendorName();
    QString ProductName();
    QString SerialNumber();

    HidCaps Caps() const { return m_caps; }
    // The write handle, or null when the device is closed or was not opened for writing.
    // Atomic access: a write worker may take it while the main thread drops it at an unplug.
    std::shared_ptr<HidWriteChannel> writeChannel() const {
        return std::atomic_load(&m_writeChannel);
    }
    // Synchronous write of one output report on the calling thread.
    bool WriteFile(const uint8_t* data, size_t size, uint32_t* bytesWritten);

    // True once the reader saw the device vanish; the next scan then treats the object as gone
    // even if the system reuses its path. Set by the read thread, read by the main thread.
    bool readFailedGone() const { return m_readGone.load(); }

private:
    friend class DeviceController;
    friend class HidReader;

    // Stops the read thread and lets go of the write handle (a worker still writing keeps it).
    void close();

    HidDeviceInfo m_info;
    HidAttributes m_attributes;
    HidCaps m_caps;
    bool m_pluggedIn = true;
    bool m_checkedOut = false;
    bool m_unplugRaised = false;
    std::optional<QString> m_vendorName, m_productName, m_serialNumber;
    std::shared_ptr<HidWriteChannel> m_writeChannel;
    std::unique_ptr<HidReader> m_reader; // runs while checked out and plugged in
    std::atomic<bool> m_readGone{false};
};
