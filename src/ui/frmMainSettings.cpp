// The handlers of the settings controls: each turns one operator action into one command.
#include "Application.h"
#include "frmCurrentCalibr.h"
#include "frmMain.h"
#include "frmMainExchange.h"
#include "IntegerText.h"
#include "IntervalText.h"
#include "Limits.h"
#include "ProgramState.h"
#include "ReEnableGuard.h"
#include "ui_frmMain.h"

namespace {
// Sends all settings at once, since CmdSettings carries the whole block: a caller changes its own
// fields and the rest go out as SettingsBlock holds them. SendCommand returns when an answer has
// come or the wait has ended.
void SendSettingsBlock() {
    const auto bytes = SettingsBlock.toBytes();
    SendCommand(CmdSettings, bytes.data(), TSettingsBlock::Size);
}
} // namespace

void TformMain::sendOneByte(QWidget* control, uint8_t command,
                            const std::function<uint8_t()>& payload) {
    // After an Apply has cleared SettingsLoaded, this also drops operator actions until the next
    // status report reloads the controls.
    if (SettingsLoaded == 0)
        return;
    const bool onWindow = control->parentWidget() == this;
    ReEnableGuard guard(control, onWindow);
    control->setEnabled(false);
    Application::ProcessMessages();
    // The payload is asked for only after the pending events have run, so a check box contributes
    // its state at this point, not the one at the click.
    const uint8_t byte = payload();
    SendCommand(command, &byte, 1);
}

// The switch handlers pass a fixed byte chosen by the event, 1 for on and 0 for off; the switch
// itself is not read again.
void TformMain::swRelayOn() {
    sendOneByte(m_ui->swRelay, CmdRelay, [] { return 1; });
}
void TformMain::swRelayOff() {
    sendOneByte(m_ui->swRelay, CmdRelay, [] { return 0; });
}
void TformMain::sw24voltOn() {
    sendOneByte(m_ui->sw24volt, Cmd24Volt, [] { return 1; });
}
void TformMain::sw24voltOff() {
    sendOneByte(m_ui->sw24volt, Cmd24Volt, [] { return 0; });
}
void TformMain::swLEDOn() {
    sendOneByte(m_ui->swLED, CmdLamp, [] { return 1; });
}
void TformMain::swLEDOff() {
    sendOneByte(m_ui->swLED, CmdLamp, [] { return 0; });
}

void TformMain::cbFromSleepRelayClick() {
    QCheckBox* box = m_ui->cbFromSleepRelay;
    sendOneByte(box, CmdWakeRelay, [box] { return box->isChecked() ? 1 : 0; });
}
void TformMain::cbFromSleep24VClick() {
    QCheckBox* box = m_ui->cbFromSleep24V;
    sendOneByte(box, CmdWake24V, [box] { return box->isChecked() ? 1 : 0; });
}
void TformMain::cbFromSleepRS232Click() {
    QCheckBox* box = m_ui->cbFromSleepRS232;
    sendOneByte(box, CmdWakeRS232, [box] { return box->isChecked() ? 1 : 0; });
}
void TformMain::cbFromSleepLEDClick() {
    QCheckBox* box = m_ui->cbFromSleepLED;
    sendOneByte(box, CmdWakeLamp, [box] { return box->isChecked() ? 1 : 0; });
}

void TformMain::sendSleepMode() {
    if (SettingsLoaded == 0)
        return;
    // The whole group is disabled, so neither radio button can be clicked while the exchange runs
    // events.
    ReEnableGuard guard(m_ui->gbInsleep, true);
    m_ui->gbInsleep->setEnabled(false);
    Application::ProcessMessages();
    // Whichever button raised the event, the selection as it is now decides.
    SettingsBlock.SleepMode = m_ui->rbInsleepModBus->isChecked() ? 1 : 0;
    SendSettingsBlock();
}

void TformMain::rbInsleepModBusClick() {
    sendSleepMode();
}
void TformMain::rbInsleepTimerClick() {
    sendSleepMode();
}

// Every text of an Apply is converted before SettingsBlock changes, so a failing conversion leaves
// no half-applied block behind. Until the module's settings have been loaded once on this
// connection the fields an Apply does not own are unknown: it then sends nothing.
void TformMain::applySettings(QPushButton* button, const std::function<void()>& convert,
                              const std::function<void()>& store) {
    ReEnableGuard guard(button);
    button->setEnabled(false);
    Application::ProcessMessages();
    // Runs even when nothing may be sent. If it throws, SettingsLoaded stays as it was, so no
    // reload is requested and the typed texts remain.
    convert();
    // Tested after the pending events: a disconnect handled among them has cleared the flag, and
    // nothing is stored.
    if (m_settingsKnown) {
        store();
        SendSettingsBlock();
    }
    // The next status report then refills the controls and SettingsBlock from the module. This
    // happens even if nothing was sent, and it also replaces unsent edits in the other groups. It
    // comes after the send, so an answer arriving during the exchange does not trigger the load.
    SettingsLoaded = 0;
}

void TformMain::btnApplyModBusClick() {
    // Both lambdas hold these by reference, which works because applySettings calls them before it
    // returns.
    int32_t speed = 0, address = 0;
    applySettings(
        m_ui->btnApplyModBus,
        [&] {
            speed = StrToInt(m_ui->cbMODBUSSpeed->currentText());
            address = StrToInt(m_ui->edMODBUDAddres->text());
        },
        [&] {
            SettingsBlock.BaudRate = speed;
            SettingsBlock.ModbusAddress = uint8_t(address);
        });
}

void TformMain::btnApplySleepClick() {
    int32_t run[3] = {}, sleep[3] = {};
    applySettings(
        m_ui->btnApplySleep,
        [&] {
            const QStringList runItems = SplitIntervalText(m_ui->edRunTime->text());
            for (int i = 0; i < 3; ++i)
                run[i] = IntervalItem(runItems, i);
            const QStringList sleepItems = SplitIntervalText(m_ui->edSleepTime->text());
            for (int i = 0; i < 3; ++i)
                sleep[i] = IntervalItem(sleepItems, i);
        },
        [&] {
            // Items 0, 1 and 2 are hours, minutes and seconds: run values 1, 30, 15 are stored as
            // 1 h 30 min 15 s.
            SettingsBlock.RunHours = uint8_t(run[0]);
            SettingsBlock.RunMinutes = uint8_t(run[1]);
            SettingsBlock.RunSeconds = uint8_t(run[2]);
            SettingsBlock.SleepHours = uint8_t(sleep[0]);
            SettingsBlock.SleepMinutes = uint8_t(sleep[1]);
            SettingsBlock.SleepSeconds = uint8_t(sleep[2]);
        });
}

void TformMain::btnApplyVoltClick() {
    // The cap is applied to the text before the button is disabled.
    if (StrToInt(m_ui->edVoltPorog->text()) > VoltageThresholdCap)
        m_ui->edVoltPorog->setText(QString::number(VoltageThresholdCap));
    int32_t threshold = 0;
    // The field is read again here, so the capped text is what gets converted and stored.
    applySettings(
        m_ui->btnApplyVolt, [&] { threshold = StrToInt(m_ui->edVoltPorog->text()); },
        [&] { SettingsBlock.VoltageThreshold = threshold; });
}

void TformMain::btnCalibrateCurrClick() {
    // exec() returns when the dialog closes. Its event loop keeps the status poll running, so
    // PresentStatus can mirror the readings into it meanwhile.
    if (formCurrentCalibr)
        formCurrentCalibr->exec();
}
