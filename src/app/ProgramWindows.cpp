/*
 * Sets up the two windows over one backend and takes them down in reverse, once the readers have
 * stopped.
 */
#include "ProgramWindows.h"

#include "frmCurrentCalibr.h"
#include "frmMain.h"
#include "HidDevice.h"
#include "ProgramState.h"

ProgramWindows::ProgramWindows(HidBackend& backend, const QStringList& commandLine) {
    // Comes before the windows are built, so nothing they set is wiped.
    ResetProgramState();
    m_main = std::make_unique<TformMain>(backend, commandLine);
    m_calibration = std::make_unique<TformCurrentCalibr>();
    formCurrentCalibr = m_calibration.get();
}

ProgramWindows::~ProgramWindows() {
    // No report reaches a window that is going.
    m_main->HIDCtrl->stopReaders();
    m_calibration.reset();
    m_main.reset();
    TUSBData.Device.reset();
}
