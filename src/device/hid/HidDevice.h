#pragma once
// One HID device interface found by the controller: attributes, identity strings, report lengths,
// the synchronous report write and (once checked out) a read thread.
//
// Ownership: the controller's list and anyone else (TUSBData.Device) share the object through
// std::shared_ptr, so it stays valid after an unplug while anything refers to it. The object is
// created, used and destroyed on the main thread; only the writer and the reader cross threads.
#include "HidBackend.h"
#include "HidWriter.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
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
    // True while the device is open for reading and writing.
    bool isOpen() const { return m_writer != nullptr; }
    // Writes one output report on the device's writer thread (a copy of the bytes goes there) and
    // waits at most `limit` for it; Failed when the device is closed. Main thread.
    HidWriteStatus WriteFile(const uint8_t* data, size_t size, uint32_t* bytesWritten,
                             std::chrono::milliseconds limit);

    // True once the reader saw the device vanish; the next scan then treats the object as gone
    // even if the system reuses its path. Set by the read thread, read by the main thread.
    bool readFailedGone() const { return m_readGone.load(); }

private:
    friend class DeviceController;

    // Stops the read thread and the writer (one still blocked in the device ends on its own).
    void close();

    HidDeviceInfo m_info;
    HidAttributes m_attributes;
    HidCaps m_caps;
    bool m_pluggedIn = true;
    bool m_checkedOut = false;
    bool m_unplugRaised = false;
    std::optional<QString> m_vendorName, m_productName, m_serialNumber;
    std::unique_ptr<HidWriter> m_writer; // while open for reading and writing
    std::unique_ptr<HidReader> m_reader; // runs while checked out and plugged in
    std::atomic<bool> m_readGone{false};
};
