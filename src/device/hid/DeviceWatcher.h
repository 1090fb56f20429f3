#pragma once
// System device-change notifications. A watcher lives on the main thread and only says that the
// set of devices may have changed; the controller then scans.
#include <QObject>

class DeviceWatcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DeviceWatcher() override = default;

signals:
    void devicesChanged();
};
