#pragma once
// Device-change notifications on Windows: the system broadcasts WM_DEVICECHANGE with
// DBT_DEVNODES_CHANGED to every top-level window when its set of device nodes changed. The
// watcher keeps a hidden top-level window of its own to receive it, so it hears each broadcast
// once, whatever windows the program has.
#include "DeviceWatcher.h"

#include <QAbstractNativeEventFilter>
#include <QWindow>

class WinDeviceWatcher : public DeviceWatcher, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit WinDeviceWatcher(QObject* parent = nullptr);
    ~WinDeviceWatcher() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QWindow m_window; // never shown
};
