#include "WinDeviceWatcher_win.h"

#include <QCoreApplication>

#include <windows.h>

#include <dbt.h>

WinDeviceWatcher::WinDeviceWatcher(QObject* parent) : DeviceWatcher(parent) {
    m_window.create(); // a native window exists only once created
    QCoreApplication::instance()->installNativeEventFilter(this);
}

WinDeviceWatcher::~WinDeviceWatcher() {
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool WinDeviceWatcher::nativeEventFilter(const QByteArray& eventType, void* message,
                                         qintptr* /*result*/) {
    // Sent messages arrive as "windows_generic_MSG"; the broadcast is sent, never posted.
    if (eventType != "windows_generic_MSG")
        return false;
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->hwnd == reinterpret_cast<HWND>(m_window.winId()) && msg->message == WM_DEVICECHANGE &&
        msg->wParam == DBT_DEVNODES_CHANGED)
        emit devicesChanged();
    return false; // others may want it too
}
