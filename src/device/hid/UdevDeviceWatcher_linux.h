#pragma once
// Device-change notifications on Linux: a udev monitor on hidraw nodes, watched by a
// QSocketNotifier on the main thread's event loop.
#include "DeviceWatcher.h"

class QSocketNotifier;
struct udev;
struct udev_monitor;

class UdevDeviceWatcher : public DeviceWatcher {
    Q_OBJECT
public:
    // Without udev (a container, a broken system) the watcher stays silent; a warning is logged.
    explicit UdevDeviceWatcher(QObject* parent = nullptr);
    ~UdevDeviceWatcher() override;

private:
    void drain();

    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    QSocketNotifier* m_notifier = nullptr; // child of this watcher
};
