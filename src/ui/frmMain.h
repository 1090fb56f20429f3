#pragma once
// TformMain: the main window. Its handlers are spread over files by job: frmMain.cpp (window,
// reset/enable, start-up), frmMainConnection.cpp, frmMainExchange.cpp (the exchange and the input
// handler), frmMainPresentation.cpp and frmMainSettings.cpp.
#include "DeviceController.h"
#include "ModuleLock.h"
#include "StatusReport.h"

#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class HidBackend;
class QPushButton;
class QTimer;
class Switch;
namespace Ui {
class TformMain;
}

class TformMain : public QWidget {
    Q_OBJECT
public:
    // formMain refers to the window from the first line of construction on. `commandLine` is the
    // program's command line as started, program first; the debug switch reads it.
    explicit TformMain(HidBackend& backend, const QStringList& commandLine = {},
                       QWidget* parent = nullptr);
    ~TformMain() override;

    Ui::TformMain* ui() const { return m_ui.get(); }

    // 1 while the settings controls and SettingsBlock hold the values of a status report.
    uint8_t SettingsLoaded = 0;
    // The last measured current, mA.
    uint16_t LastCurrent = 0;

    DeviceController* HIDCtrl = nullptr;
    QTimer* tmUpdater = nullptr;

    // Window
    void FormCreate(const QStringList& commandLine);
    void FormShow();
    void ResetControls();
    void EnableControls();
    void Image1Click();

    // Device connection
    bool HIDCtrlEnumerate(const HidDevicePtr& HidDev, int Idx);
    void HIDCtrlDeviceChange();
    void HIDCtrlDeviceUnplug(const HidDevicePtr& HidDev);
    void HIDCtrlDeviceCreateError(const HidDeviceInfo& PnPInfo, bool& Handled, bool& RetryCreate);
    void DeviceConnected();
    void DeviceDisconnected();
    // Scans for the module; while one held by another program was passed over and none is in
    // use, scans again every RetakeInterval, because its release raises no device change.
    void enumerateModules();
    static constexpr int RetakeInterval = 1000;

    // Exchange
    void tmUpdaterTimer();
    void HIDCtrlDeviceData(const HidDevicePtr& HidDev, uint8_t ReportID, const uint8_t* Data,
                           int Size);

    // Status presentation
    void PresentStatus();

    // Settings commands
    void swRelayOn();
    void swRelayOff();
    void sw24voltOn();
    void sw24voltOff();
    void swLEDOn();
    void swLEDOff();
    void cbFromSleepRelayClick();
    void cbFromSleep24VClick();
    void cbFromSleepRS232Click();
    void cbFromSleepLEDClick();
    void rbInsleepModBusClick();
    void rbInsleepTimerClick();
    void btnApplyModBusClick();
    void btnApplySleepClick();
    void btnApplyVoltClick();

    // Calibration
    void btnCalibrateCurrClick();

signals:
    // What the readings-over-time window follows. Emitted on the main thread, inside the handlers.
    void statusReceived(const TStatusReport& status);
    void moduleConnected(const QString& serialNumber);
    void moduleDisconnected();
    void communicationError(int errorCount);
    // A command the operator's action sent; the status poll is not one.
    void commandSent(uint8_t command);
    void profileApplied(const QString& profileName);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void wireControls();
    // The groups and switches usable only while a module is connected.
    std::vector<QWidget*> connectionControls() const;
    void sendOneByte(QWidget* control, uint8_t command, const std::function<uint8_t()>& payload);
    void sendSleepMode();
    void applySettings(QPushButton* button, const std::function<void()>& convert,
                       const std::function<void()>& store);

    std::unique_ptr<Ui::TformMain> m_ui;
    bool m_shown = false;
    // True once a settings load ran for the current connection. Until then the module's settings
    // are unknown, and an Apply must not send fields nobody chose.
    bool m_settingsKnown = false;
    // The module in use, held against other programs while it is connected.
    std::unique_ptr<ModuleLock> m_moduleLock;
    // Runs only while a held module was passed over and none is in use.
    QTimer* m_retakeTimer = nullptr;
    bool m_passedOverHeld = false; // set by the scan that enumerateModules() runs
};

extern TformMain* formMain;
