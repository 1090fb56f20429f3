#include "HidDevice.h"

#include "HidReader.h"

HidDevice::HidDevice(HidDeviceInfo info, std::unique_ptr<HidConnection> connection)
    : m_info(std::move(info)) {
    m_attributes.VendorID = m_info.vendorId;
    m_attributes.ProductID = m_info.productId;
    if (connection) {
        m_caps.InputReportByteLength = uint16_t(connection->inputReportLength());
        m_caps.OutputReportByteLength = uint16_t(connection->outputReportLength());
        m_writer = std::make_unique<HidWriter>(std::move(connection));
    }
}

HidDevice::~HidDevice() {
    // TUSBData.Device may drop the last reference during static destruction, after the
    // controller and the application object: only the object's own threads are touched here.
    m_reader.reset();
    m_writer.reset();
}

void HidDevice::close() {
    m_reader.reset(); // joins: no report of this object is handed over afterwards
    m_writer.reset();
    m_caps = HidCaps();
}

namespace {

// Asks the open device once, or falls back to what the enumeration saw.
QString identityString(std::optional<QString>& kept, HidWriter* writer,
                       QString (HidConnection::*read)(), const QString& enumerated) {
    if (!kept) {
        if (writer)
            kept = writer->withConnection([read](HidConnection& c) { return (c.*read)(); });
        else
            kept = enumerated;
    }
    return *kept;
}

} // namespace

QString HidDevice::VendorName() {
    return identityString(m_vendorName, m_writer.get(), &HidConnection::manufacturer,
                          m_info.manufacturer);
}

QString HidDevice::ProductName() {
    return identityString(m_productName, m_writer.get(), &HidConnection::product, m_info.product);
}

QString HidDevice::SerialNumber() {
    return identityString(m_serialNumber, m_writer.get(), &HidConnection::serialNumber,
                          m_info.serialNumber);
}

HidWriteStatus HidDevice::WriteFile(const uint8_t* data, size_t size, uint32_t* bytesWritten,
                                    std::chrono::milliseconds limit) {
    if (!m_writer) {
        if (bytesWritten)
            *bytesWritten = 0;
        return HidWriteStatus::Failed;
    }
    return m_writer->write(data, size, limit, bytesWritten);
}
