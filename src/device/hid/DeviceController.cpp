#include "DeviceController.h"

#include "DeviceWatcher.h"
#include "HidReader.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>
#include <string>
#include <unordered_set>

DeviceController::DeviceController(HidBackend& backend, QObject* parent)
    : QObject(parent), m_backend(backend),
      m_handOvers(std::make_shared<HidHandOverQueue>(this, "deliverReport")) {
    m_watcher = m_backend.createWatcher();
    if (m_watcher)
        connect(m_watcher.get(), &DeviceWatcher::devicesChanged, this,
                &DeviceController::requestScan);
    // The first scan waits for the event loop, so the window is shown with an empty list.
    QMetaObject::invokeMethod(this, &DeviceController::requestScan, Qt::QueuedConnection);
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &DeviceController::stopReaders);
}

DeviceController::~DeviceController() {
    stopReaders();
    m_devices.clear();
}

void DeviceController::Enumerate() {
    // Index-based: a handler may check an object in or pump events, and a scan may change the
    // list meanwhile; the enumeration goes on behind the object it has just raised.
    size_t i = 0;
    while (i < m_devices.size()) {
        const HidDevicePtr dev = m_devices[i];
        if (dev->IsPluggedIn()) {
            bool carryOn = true;
            emit enumerate(dev, int(i), &carryOn);
            if (!carryOn)
                break;
        }
        if (i < m_devices.size() && m_devices[i] == dev) {
            ++i;
            continue;
        }
        // Moved or gone: behind its new place, or at the object that took its old one.
        const auto at = std::find(m_devices.begin(), m_devices.end(), dev);
        if (at != m_devices.end())
            i = size_t(at - m_devices.begin()) + 1;
    }
}

bool DeviceController::CheckOutByIndex(HidDevicePtr& dev, int index) {
    dev.reset();
    if (index < 0 || size_t(index) >= m_devices.size())
        return false;
    const HidDevicePtr& candidate = m_devices[size_t(index)];
    if (candidate->m_checkedOut)
        return false;
    candidate->m_checkedOut = true;
    dev = candidate;
    if (dev->m_pluggedIn && dev->isOpen() && !m_readersStopped)
        startReader(dev);
    return true;
}

void DeviceController::CheckIn(HidDevicePtr& dev) {
    const HidDevicePtr given = std::move(dev);
    dev.reset();
    if (!given || !given->m_checkedOut)
        return;
    given->m_checkedOut = false;
    given->m_reader.reset(); // joins: nothing of it is handed over afterwards
    if (!given->m_pluggedIn)
        m_devices.erase(std::remove(m_devices.begin(), m_devices.end(), given), m_devices.end());
}

void DeviceController::startReader(const HidDevicePtr& dev) {
    // The reader gets a handle of its own; without one the device simply delivers nothing.
    HidOpenResult opened = m_backend.open(dev->m_info);
    if (opened.error != HidOpenError::None || !opened.connection)
        return;
    const int inputLength = opened.connection->inputReportLength();
    std::weak_ptr<HidDevice> weak = dev;
    // deliver runs on the main thread only, from deliverReport() of this controller, which
    // outlives every reader it started (stopReaders() joins them in the destructor).
    auto deliver = [this, weak](const uint8_t* report, int length) {
        const HidDevicePtr device = weak.lock();
        if (!device || !device->m_pluggedIn || length < 1)
            return;
        emit deviceData(device, report[0], report + 1, length - 1);
    };
    dev->m_reader = std::make_unique<HidReader>(std::move(opened.connection), inputLength,
                                                m_handOvers, std::move(deliver), dev->m_readGone);
}

void DeviceController::deliverReport() {
    m_handOvers->takeAndDeliver();
}

void DeviceController::stopReaders() {
    m_readersStopped = true;
    // Ask every thread first so their read time-outs run out together, then join them.
    for (const HidDevicePtr& dev : m_devices)
        if (dev->m_reader)
            dev->m_reader->requestStop();
    for (const HidDevicePtr& dev : m_devices)
        dev->m_reader.reset();
}

void DeviceController::requestScan() {
    // A request from a handler that pumps events inside a scan is served right after that scan.
    if (m_scanning) {
        m_scanPending = true;
        return;
    }
    struct ScanGuard {
        bool& scanning;
        ~ScanGuard() { scanning = false; }
    } guard{m_scanning};
    m_scanning = true;
    do {
        m_scanPending = false;
        scan();
    } while (m_scanPending);
}

HidDevicePtr DeviceController::createDevice(const HidDeviceInfo& info) {
    for (;;) {
        HidOpenResult opened = m_backend.open(info);
        switch (opened.error) {
        case HidOpenError::None:
            return std::make_shared<HidDevice>(info, std::move(opened.connection));
        case HidOpenError::NoAccess:
            // Identified by its attributes, but no reading and no writing.
            return std::make_shared<HidDevice>(info, nullptr);
        case HidOpenError::CannotOpen:
            break;
        }
        bool handled = false;
        bool retry = false;
        emit deviceCreateError(info, &handled, &retry);
        if (retry)
            continue;
        if (!handled)
            qWarning().noquote() << "HID device" << QString::fromStdString(info.path)
                                 << "could not be opened; left out";
        return nullptr;
    }
}

void DeviceController::scan() {
    const std::vector<HidDeviceInfo> present = m_backend.enumerate();
    std::unordered_set<std::string> presentIds;
    presentIds.reserve(present.size());
    for (const HidDeviceInfo& info : present)
        presentIds.insert(info.instanceId);

    const auto isGone = [&presentIds](const HidDevice& dev) {
        return !dev.m_pluggedIn || dev.readFailedGone() || !presentIds.count(dev.m_info.instanceId);
    };

    // Devices that keep their listed object need no fresh one.
    std::unordered_set<std::string> listedIds;
    listedIds.reserve(m_devices.size());
    for (const HidDevicePtr& dev : m_devices)
        if (!isGone(*dev))
            listedIds.insert(dev->m_info.instanceId);

    // Fresh objects for the other present devices, in the system's order.
    std::vector<HidDevicePtr> fresh;
    for (const HidDeviceInfo& info : present) {
        if (!listedIds.insert(info.instanceId).second)
            continue;
        if (HidDevicePtr dev = createDevice(info))
            fresh.push_back(std::move(dev));
    }

    // Gone objects: closed, unplugged, reported once; kept only while checked out. Works on
    // a copy because an unplug handler may pump events.
    bool changed = false;
    const std::vector<HidDevicePtr> listed = m_devices;
    for (const HidDevicePtr& dev : listed) {
        if (!isGone(*dev))
            continue;
        changed = true;
        dev->close();
        dev->m_pluggedIn = false;
        if (!dev->m_unplugRaised) {
            dev->m_unplugRaised = true;
            emit deviceUnplug(dev);
        }
    }
    if (changed)
        m_devices.erase(std::remove_if(m_devices.begin(), m_devices.end(),
                                       [](const HidDevicePtr& dev) {
                                           return !dev->m_pluggedIn && !dev->m_checkedOut;
                                       }),
                        m_devices.end());

    // Append the new ones.
    if (!fresh.empty()) {
        changed = true;
        m_devices.insert(m_devices.end(), fresh.begin(), fresh.end());
    }

    // One change event per scan that removed or added anything, and after the first one always.
    if (changed || !m_firstScanDone) {
        m_firstScanDone = true;
        emit deviceChange();
    }
}
