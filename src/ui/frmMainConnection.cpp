// Finding the module, taking it into use and losing it.
#include "Application.h"
#include "Colors.h"
#include "frmMain.h"
#include "frmMainExchange.h"
#include "PrintableText.h"
#include "ProgramState.h"
#include "ui_frmMain.h"

#include <QTimer>

#include <algorithm>

namespace {
const QString NoDeviceText = QStringLiteral("- : - : - : -");

bool IsModule(const HidDevice& dev) {
    return dev.Attributes().VendorID == uint32_t(TUSBData.VendorID) &&
           dev.Attributes().ProductID == uint32_t(TUSBData.ProductID);
}
} // namespace

bool TformMain::HIDCtrlEnumerate(const HidDevicePtr& HidDev, int Idx) {
    if (HidDev->Attributes().VendorID != uint32_t(TUSBData.VendorID))
        return true;
    if (HidDev->Attributes().ProductID != uint32_t(TUSBData.ProductID) || TUSBData.Connected)
        return true;
    // Another program talking to this module would take our answers and we its: pass over it as
    // over one that cannot be opened. Where no lock can be taken at all, go on unlocked.
    ModuleLock::Status lockStatus;
    std::unique_ptr<ModuleLock> lock =
        ModuleLock::tryAcquire(HIDCtrl->backend(), HidDev->info(), &lockStatus);
    if (lockStatus == ModuleLock::Status::Held) {
        m_passedOverHeld = true;
        return true;
    }
    m_moduleLock = std::move(lock);
    HidDevicePtr previous = std::move(TUSBData.Device);
    TUSBData.Device = HidDev;
    TUSBData.DeviceIndex = Idx;
    // Fails when the object is already checked out (a module taken back into use): Device still
    // refers to it and its read thread still runs.
    HidDevicePtr checkedOut;
    HIDCtrl->CheckOutByIndex(checkedOut, Idx);
    // The object no longer in use goes back: an unplugged one then leaves the controller's list,
    // which moves the objects behind it up by one.
    if (previous && previous != HidDev) {
        HIDCtrl->CheckIn(previous);
        const auto& listed = HIDCtrl->devices();
        TUSBData.DeviceIndex =
            int(std::find(listed.begin(), listed.end(), HidDev) - listed.begin());
    }
    DeviceConnected();
    return true;
}

void TformMain::DeviceConnected() {
    Ui::TformMain& u = *m_ui;
    EnableControls();
    TUSBData.Manufacturer = TUSBData.Device->VendorName();
    TUSBData.Product = TUSBData.Device->ProductName();
    TUSBData.SerialNumber = TUSBData.Device->SerialNumber();
    SetTimerEnabled(m_retakeTimer, false);
    // The module's strings are its own data: nothing in them may reorder or hide the text.
    u.lbManufacturer->setText(printable(TUSBData.Manufacturer));
    u.lbDeviceName->setText(printable(TUSBData.Product));
    u.lbSerialNumber->setText(printable(TUSBData.SerialNumber));
    u.DevConIndicator->setBrushColor(clIndicatorOn);
    m_settingsKnown = false;
    TUSBData.Connected = 1;
    emit moduleConnected(TUSBData.SerialNumber);
    SendCommand(CmdStatus, nullptr, 0);
    SetTimerEnabled(tmUpdater, true);
    TUSBData.ErrorCount = 0;
}

void TformMain::DeviceDisconnected() {
    Ui::TformMain& u = *m_ui;
    TUSBData.DeviceIndex = -1;
    u.lbManufacturer->setText(NoDeviceText);
    u.lbDeviceName->setText(NoDeviceText);
    u.lbSerialNumber->setText(NoDeviceText);
    u.DevConIndicator->setBrushColor(clIndicatorOff);
    SettingsLoaded = 0;
    m_settingsKnown = false;
    TUSBData.Connected = 0;
    m_moduleLock.reset();
    ResetControls();
    emit moduleDisconnected();
}

void TformMain::HIDCtrlDeviceChange() {
    enumerateModules();
}

void TformMain::enumerateModules() {
    if (Application::Terminated()) {
        m_retakeTimer->stop();
        return;
    }
    m_passedOverHeld = false;
    HIDCtrl->Enumerate();
    // A scan nested in this one (inside the connect-time exchange) may have reset the flag, but
    // then a module is in use and the timer stops anyway.
    SetTimerEnabled(m_retakeTimer, !TUSBData.Connected && m_passedOverHeld);
}

void TformMain::HIDCtrlDeviceUnplug(const HidDevicePtr& HidDev) {
    if (Application::Terminated())
        return;
    if (!TUSBData.Connected)
        return;
    // Only the device in use ends the connection; another module going away leaves it alone.
    if (IsModule(*HidDev) && HidDev == TUSBData.Device)
        DeviceDisconnected();
}

void TformMain::HIDCtrlDeviceCreateError(const HidDeviceInfo&, bool& Handled, bool&) {
    // A device that cannot be opened or identified is skipped without a message.
    Handled = true;
}
