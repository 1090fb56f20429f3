#include "UdevDeviceWatcher_linux.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <libudev.h>

#include <cerrno>

UdevDeviceWatcher::UdevDeviceWatcher(QObject* parent) : DeviceWatcher(parent) {
    m_udev = udev_new();
    if (m_udev)
        m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor ||
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(m_monitor) < 0) {
        qWarning("udev monitor unavailable: devices plugged in later will not be noticed");
        return;
    }
    // libudev opens the monitor's socket non-blocking, so drain() never waits.
    m_notifier = new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UdevDeviceWatcher::drain);
}

UdevDeviceWatcher::~UdevDeviceWatcher() {
    delete m_notifier; // before the socket it watches goes
    udev_monitor_unref(m_monitor);
    udev_unref(m_udev);
}

void UdevDeviceWatcher::drain() {
    // Take every pending event now: a notifier left readable fires again in each nested pass of
    // the event loop, and a handler that pumps events would scan once per pass.
    bool changed = false;
    for (;;) {
        errno = 0;
        udev_device* device = udev_monitor_receive_device(m_monitor);
        if (device) {
            udev_device_unref(device);
            changed = true;
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == 0)
            break; // drained
        if (errno == EINTR)
            continue;
        if (errno == ENOBUFS) {
            // The socket overflowed and events were lost: a scan finds out what happened.
            changed = true;
            continue;
        }
        // The monitor's socket is broken: stop watching rather than fire forever.
        qWarning("udev monitor failed (errno %d): device changes are no longer noticed", errno);
        m_notifier->setEnabled(false);
        break;
    }
    if (changed)
        emit devicesChanged();
}
