#pragma once
// One open hidapi handle as a HidConnection. Used by one thread at a time (see HidapiBackend.h);
// only isGone() may be asked from any thread.
#include "HidBackend.h"
#include "ReportDescriptor.h"

#include <atomic>

struct hid_device_;

class HidapiConnection : public HidConnection {
public:
    // Takes over the handle; layout as the device's report descriptor declares it.
    HidapiConnection(hid_device_* device, const ReportLayout& layout);
    ~HidapiConnection() override; // closes the handle

    HidapiConnection(const HidapiConnection&) = delete;
    HidapiConnection& operator=(const HidapiConnection&) = delete;

    // Report ID first: 0 in front of the data for devices without numbered reports (also when
    // the descriptor could not be read). Blocks at most timeoutMs.
    int read(uint8_t* buf, size_t size, int timeoutMs) override;
    // Blocks until the device took the report. A device declaring output reports above 65 bytes
    // gets shorter reports padded with zeros; the result counts the caller's bytes only.
    int write(const uint8_t* data, size_t size) override;
    // Each asks the device anew; empty when it has no such string.
    QString manufacturer() override;
    QString product() override;
    QString serialNumber() override;
    int inputReportLength() override { return m_layout.inputLength; }
    int outputReportLength() override { return m_layout.outputLength; }
    bool isGone() const override { return m_gone.load(); }

private:
    void noteFailure();

    hid_device_* m_device;
    const ReportLayout m_layout;
    // Set by the thread that saw the failure, read by whoever checks the connection.
    std::atomic<bool> m_gone{false};
};
