#include "HidapiBackend.h"

#include "DeviceNodeLock.h"
#include "DeviceWatcher.h"
#include "HidapiConnection.h"
#include "InstanceId.h"
#include "ReportLengths.h"
#include "SystemError.h"

#include <hidapi.h>

#include <QDebug>
#include <QtGlobal>

#include <algorithm>

#if defined(Q_OS_WIN)
#include "WinDeviceWatcher_win.h"
#else
#include "UdevDeviceWatcher_linux.h"
#endif

namespace {

QString fromWide(const wchar_t* text) {
    return text ? QString::fromWCharArray(text) : QString();
}

} // namespace

HidapiBackend::HidapiBackend(std::string sysRoot) : m_sysRoot(std::move(sysRoot)) {
    // A system whose HID layer cannot start (a locked-down Windows, Wine's incomplete
    // cfgmgr32.dll) has no module attached as far as the program can tell: said once here, and
    // every scan then finds nothing without asking hidapi again.
    m_started = hid_init() == 0;
    if (!m_started)
        qWarning().noquote() << "HID layer unavailable, no module can be found:"
                             << fromWide(hid_error(nullptr));
}

HidapiBackend::~HidapiBackend() = default; // no hid_exit(): see the header

std::vector<HidDeviceInfo> HidapiBackend::enumerate() {
    std::vector<HidDeviceInfo> devices;
    if (!m_started)
        return devices;
    hid_device_info* list = hid_enumerate(0, 0);
    for (const hid_device_info* entry = list; entry; entry = entry->next) {
        if (!entry->path)
            continue;
        // hidapi 0.13 lists a device once per top-level usage, all with one path: keep the first.
        const std::string path = entry->path;
        if (std::any_of(devices.begin(), devices.end(),
                        [&](const HidDeviceInfo& seen) { return seen.path == path; }))
            continue;
        HidDeviceInfo info;
        info.path = path;
        info.instanceId = deviceInstanceId(m_sysRoot, path);
        info.vendorId = entry->vendor_id;
        info.productId = entry->product_id;
        info.manufacturer = fromWide(entry->manufacturer_string);
        info.product = fromWide(entry->product_string);
        info.serialNumber = fromWide(entry->serial_number);
        devices.push_back(std::move(info));
    }
    hid_free_enumeration(list);
    return devices;
}

HidOpenResult HidapiBackend::open(const HidDeviceInfo& info) {
    HidOpenResult result;
    clearSystemError();
    hid_device* device = hid_open_path(info.path.c_str());
    if (!device) {
        // hidapi keeps the cause only as text; the system's code is still there (hidraw: open(2)).
        result.error =
            isAccessDenied(systemError()) ? HidOpenError::NoAccess : HidOpenError::CannotOpen;
        return result;
    }
    result.connection =
        std::make_unique<HidapiConnection>(device, readReportLayout(m_sysRoot, info.path));
    return result;
}

std::unique_ptr<DeviceWatcher> HidapiBackend::createWatcher() {
#if defined(Q_OS_WIN)
    return std::make_unique<WinDeviceWatcher>();
#else
    return std::make_unique<UdevDeviceWatcher>();
#endif
}

std::unique_ptr<HidDeviceLock> HidapiBackend::tryLock(const HidDeviceInfo& info,
                                                      HidLockStatus* status, QString* detail) {
    return lockDeviceNode(info, status, detail);
}
