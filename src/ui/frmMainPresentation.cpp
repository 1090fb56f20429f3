// Mapping of the module's status reports onto the windows.
#include "Colors.h"
#include "frmCurrentCalibr.h"
#include "frmMain.h"
#include "ProgramState.h"
#include "StatusReport.h"
#include "ui_frmMain.h"

#include "FloatFormat.h"
#include "IntegerText.h"
#include "IntervalText.h"

#include <algorithm>

namespace {
QColor LampColor(uint8_t state) {
    return state == 1 ? clIndicatorOn : clIndicatorOff;
}

// An interval as the masked edit shows it: hours, minutes and seconds in the "00" format. The edit
// has two positions for minutes and seconds; a module value of 100 or more would not fit them, so
// such an interval is shown as the same length of time with minutes and seconds below 60. Hours go
// out as one byte, so the time is capped at 255:59:59: shown longer, an Apply would send the hours
// modulo 256 (259:19:15 as 3:19:15) instead of the longest time the module can take back.
QString IntervalText(unsigned hours, unsigned minutes, unsigned seconds) {
    if (minutes >= 100 || seconds >= 100) {
        constexpr unsigned Longest = 255 * 3600 + 59 * 60 + 59;
        const unsigned total = std::min(hours * 3600 + minutes * 60 + seconds, Longest);
        hours = total / 3600;
        minutes = total / 60 % 60;
        seconds = total % 60;
    }
    return FormatTwoDigits(hours) + QLatin1Char(':') + FormatTwoDigits(minutes) + QLatin1Char(':') +
           FormatTwoDigits(seconds);
}
} // namespace

void TformMain::PresentStatus() {
    const TStatusReport r = TStatusReport::fromBytes(TUSBData.InReport.data());
    if (r.StatusMark != StatusMarkValue)
        return;
    Ui::TformMain& u = *m_ui;

    if (SettingsLoaded == 0) {
        // Changing these controls raises their events; with SettingsLoaded still 0 they send
        // nothing.
        u.swRelay->setStateOn(r.RelayState == 1);
        u.sw24volt->setStateOn(r.Out24VState == 1);
        u.swLED->setStateOn(r.LampState == 1);
        u.cbFromSleepRelay->setChecked(r.WakeRelay == 1);
        u.cbFromSleep24V->setChecked(r.Wake24V == 1);
        u.cbFromSleepRS232->setChecked(r.WakeRS232 == 1);
        u.cbFromSleepLED->setChecked(r.WakeLamp == 1);
        if (r.SleepMode == 1)
            u.rbInsleepModBus->setChecked(true);
        else
            u.rbInsleepTimer->setChecked(true);
        u.cbMODBUSSpeed->setEditText(QString::number(r.BaudRate));
        u.edMODBUDAddres->setText(QString::number(r.ModbusAddress));
        u.edRunTime->setText(IntervalText(r.RunHours, r.RunMinutes, r.RunSeconds));
        u.edSleepTime->setText(IntervalText(r.SleepHours, r.SleepMinutes, r.SleepSeconds));
        SettingsBlock.BaudRate = r.BaudRate;
        SettingsBlock.RunHours = r.RunHours;
        SettingsBlock.RunMinutes = r.RunMinutes;
        SettingsBlock.RunSeconds = r.RunSeconds;
        SettingsBlock.SleepHours = r.SleepHours;
        SettingsBlock.SleepMinutes = r.SleepMinutes;
        SettingsBlock.SleepSeconds = r.SleepSeconds;
        SettingsBlock.ModbusAddress = r.ModbusAddress;
        SettingsBlock.SleepMode = r.SleepMode;
        SettingsBlock.VoltageThreshold = r.VoltageThreshold;
        u.edVoltPorog->setText(QString::number(SettingsBlock.VoltageThreshold));
        if (formCurrentCalibr)
            formCurrentCalibr->LoadSettings(r);
        SettingsLoaded = 1;
        m_settingsKnown = true;
    }

    u.shLED->setBrushColor(LampColor(r.LampState));
    u.shON->setBrushColor(LampColor(r.Input1State));
    u.shHOLD->setBrushColor(LampColor(r.Input2State));
    u.shUSB->setBrushColor(LampColor(r.UsbState));
    u.shRELAY->setBrushColor(LampColor(r.RelayState));
    u.sh24V->setBrushColor(LampColor(r.Out24VState));
    u.lbCounter->setText(QString::number(r.PortCounter));
    u.lbCurrVolt->setText(QString::number(r.Voltage) + QStringLiteral(" мВ"));
    u.lbCurrVoltShunt->setText(QString::number(r.SupplyVoltage) + QStringLiteral(" мВ"));
    u.lbCurrCurr->setText(QString::number(r.Current) + QStringLiteral(" мА"));

    if (formCurrentCalibr && formCurrentCalibr->isVisible())
        formCurrentCalibr->MirrorReadings(u.lbCurrCurr->text(), u.lbCurrVoltShunt->text());
    LastCurrent = r.Current;
}
