#include "HidapiConnection.h"
#include "SystemError.h"

#include <hidapi.h>

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <vector>

namespace {

using StringQuery = decltype(&hid_get_manufacturer_string);

QString deviceString(hid_device* device, StringQuery query) {
    // USB string descriptors hold at most 126 characters.
    wchar_t buffer[256] = {};
    if (query(device, buffer, std::size(buffer)) != 0)
        return {}; // the device has no such string, or it could not be read
    buffer[std::size(buffer) - 1] = L'\0';
    return QString::fromWCharArray(buffer, static_cast<qsizetype>(std::wcslen(buffer)));
}

} // namespace

HidapiConnection::HidapiConnection(hid_device* device, const ReportLayout& layout)
    : m_device(device), m_layout(layout) {}

HidapiConnection::~HidapiConnection() {
    hid_close(m_device);
}

int HidapiConnection::read(uint8_t* buf, size_t size, int timeoutMs) {
    if (size == 0)
        return -1;
    // Without numbered reports hidapi delivers the data alone; the report ID 0 goes in front,
    // so that the caller always finds the report ID in byte 0.
    const bool prependId = !m_layout.numberedReports;
    clearSystemError();
    const int count = hid_read_timeout(m_device, prependId ? buf + 1 : buf,
                                       prependId ? size - 1 : size, timeoutMs);
    if (count < 0) {
        noteFailure();
        return -1;
    }
    if (count == 0 || !prependId)
        return count;
    buf[0] = 0;
    return count + 1;
}

int HidapiConnection::write(const uint8_t* data, size_t size) {
    // hidraw sends exactly what it is given. A device that declares reports longer than the
    // exchange's 65 bytes gets them padded with zeros to the declared length.
    const size_t declared = m_layout.outputLength > 0 ? size_t(m_layout.outputLength) : 0;
    std::vector<uint8_t> padded;
    const uint8_t* report = data;
    size_t reportSize = size;
    if (declared > size_t(kUnknownReportLength) && size > 0 && size < declared) {
        padded.assign(data, data + size);
        padded.resize(declared, 0);
        report = padded.data();
        reportSize = declared;
    }
    clearSystemError();
    const int count = hid_write(m_device, report, reportSize);
    if (count < 0) {
        noteFailure();
        return -1;
    }
    // The padding is ours: the caller learns how many of its own bytes went out.
    return std::min(count, static_cast<int>(size));
}

QString HidapiConnection::manufacturer() {
    return deviceString(m_device, &hid_get_manufacturer_string);
}

QString HidapiConnection::product() {
    return deviceString(m_device, &hid_get_product_string);
}

QString HidapiConnection::serialNumber() {
    return deviceString(m_device, &hid_get_serial_number_string);
}

void HidapiConnection::noteFailure() {
    // Read at once: nothing may run between the failed call and this test.
    if (isDeviceGone(systemError()))
        m_gone.store(true);
}
