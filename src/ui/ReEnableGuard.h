#pragma once
// Enables a control again however its handler ends, by return or by an error on its way to the
// error box. A control that lies directly on the main window (a switch, the sleep-mode group) is
// left disabled when the module went away during the exchange, so the disconnected window keeps
// nothing usable; the next connection enables it.
#include "ProgramState.h"

#include <QWidget>

class ReEnableGuard {
public:
    explicit ReEnableGuard(QWidget* control, bool onlyWhileConnected = false)
        : m_control(control), m_onlyWhileConnected(onlyWhileConnected) {}
    ~ReEnableGuard() {
        if (!m_onlyWhileConnected || TUSBData.Connected)
            m_control->setEnabled(true);
    }
    ReEnableGuard(const ReEnableGuard&) = delete;
    ReEnableGuard& operator=(const ReEnableGuard&) = delete;

private:
    QWidget* m_control;
    bool m_onlyWhileConnected;
};
