#include "HidDevice.h"

#include "HidReader.h"

HidWriteChannel::HidWriteChannel(std::unique_ptr<HidConnection> connection)
    : m_connection(std::move(connection)) {}

bool HidWriteChannel::write(const uint8_t* data, size_t size, uint32_t* bytesWritten) {
    // Any thread; the mutex makes a worker wait for one still blocked in the device.
    std::lock_guard<std::mutex> lock(m_mutex);
    const int n = m_connection ? m_connection->write(data, size) : -1;
    if (bytesWritten)
        *bytesWritten = n > 0 ? uint32_t(n) : 0;
    return n >= 0;
}

HidDevice::HidDevice(HidDeviceInfo info, std::unique_ptr<HidConnection> connection)
    : m_info(std::move(info)) {
    m_attributes.VendorID = m_info.vendorId;
    m_attributes.ProductID = m_info.productId;
    if (connection) {
        m_caps.InputReportByteLength = uint16_t(connection->inputReportLength());
        m_caps.OutputReportByteLength = uint16_t(connection->outputReportLength());
        m_writeChannel = std::make_shared<HidWriteChannel>(std::move(connection));
    }
}

HidDevice::~HidDevice() {
    // TUSBData.Device may drop the last reference during static destruction, after the
    // controller and the application object: only the reader's own thread is touched here.
    m_reader.reset();
}

void HidDevice::close() {
    m_reader.reset(); // joins: no report of this object is handed over afterwards
    std::atomic_store(&m_writeChannel, std::shared_ptr<HidWriteChannel>());
    m_caps = HidCaps();
}

namespace {

// Asks the open device once, or falls back to what the enumeration saw.
QString identityString(std::optional<QString>& kept,
                       const std::shared_ptr<HidWriteChannel>& channel,
                       QString (HidConnection::*read)(), const QString& enumerated) {
    if (!kept) {
        if (channel)
            kept = channel->withConnection([read](HidConnection& c) { return (c.*read)(); });
        else
            kept = enumerated;
    }
    return *kept;
}

} // namespace

QString HidDevice::VendorName() {
    return identityString(m_vendorName, writeChannel(), &HidConnection::manufacturer,
                          m_info.manufacturer);
}

QString HidDevice::ProductName() {
    return identityString(m_productName, writeChannel(), &HidConnection::product, m_info.product);
}

QString HidDevice::SerialNumber() {
    return identityString(m_serialNumber, writeChannel(), &HidConnection::serialNumber,
                          m_info.serialNumber);
}

bool HidDevice::WriteFile(const uint8_t* data, size_t size, uint32_t* bytesWritten) {
    // The caller's own reference keeps the handle open for the whole write, even if the main
    // thread closes this object meanwhile.
    const std::shared_ptr<HidWriteChannel> channel = writeChannel();
    if (!channel) {
        if (bytesWritten)
            *bytesWritten = 0;
        return false;
    }
    return channel->write(data, size, bytesWritten);
}
