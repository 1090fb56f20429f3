// Status reports onto the main window: the settings load, the lamps, counter and readings.
#include "Colors.h"
#include "ConnectedWindow.h"
#include "PayloadBlocks.h"
#include "ProgramState.h"
#include "ScopedWindowLimits.h"
#include "Shape.h"
#include "Switch.h"
#include "ui_frmMain.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

class TestPresentation : public QObject {
    Q_OBJECT
    // The poll on a silent module waits out a short limit.
    const ScopedWindowLimits m_shortLimits{ShortWindowLimits()};
    std::unique_ptr<ConnectedWindow> w;

    Ui::TformMain& ui() { return *w->window->ui(); }

    // The module takes this state; the next status report loads it.
    bool reload(const TStatusReport& state) {
        w->module->setStatus(state);
        w->window->SettingsLoaded = 0;
        return QTest::qWaitFor([this] { return w->window->SettingsLoaded == 1; }, 3000);
    }
    // The next status report of the poll has been shown.
    bool nextReport() {
        const size_t seen = w->module->sentCount();
        return QTest::qWaitFor([&] { return w->module->sentCount() > seen + 1; }, 3000);
    }
    bool onlyStatusRequestsWritten() const {
        for (const auto& report : w->written())
            if (report != CommandReport(CmdStatus))
                return false;
        return true;
    }

private slots:
    void init() {
        w = std::make_unique<ConnectedWindow>();
        QVERIFY(w->waitConnected());
        w->module->clearWrittenReports();
    }
    void cleanup() { w.reset(); }

    // A load sets the switch; later reports move only the lamp. A state byte other than 1 is off.
    void relayStateLoadsOnceAndLampFollows() {
        TStatusReport s = w->module->status();
        s.RelayState = 1;
        QSignalSpy on(ui().swRelay, &Switch::switchedOn);
        QVERIFY(reload(s));
        QVERIFY(ui().swRelay->StateOn());
        QCOMPARE(on.count(), 1);
        QCOMPARE(ui().shRELAY->brushColor(), clIndicatorOn);

        s.RelayState = 0;
        w->module->setStatus(s);
        QVERIFY(nextReport());
        QCOMPARE(ui().shRELAY->brushColor(), clIndicatorOff);
        QVERIFY(ui().swRelay->StateOn());

        s.RelayState = 2;
        QVERIFY(reload(s));
        QCOMPARE(ui().shRELAY->brushColor(), clIndicatorOff);
        QVERIFY(!ui().swRelay->StateOn());
        // The events raised by the loads sent nothing.
        QVERIFY(onlyStatusRequestsWritten());
    }

    void sleepMode_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("modbusSelected");
        QTest::newRow("1") << 1 << true;
        QTest::newRow("0") << 0 << false;
        QTest::newRow("7") << 7 << false;
    }
    void sleepMode() {
        QFETCH(int, mode);
        QFETCH(bool, modbusSelected);
        TStatusReport s = w->module->status();
        s.SleepMode = uint8_t(mode == 1 ? 0 : 1); // start from the other selection
        QVERIFY(reload(s));
        s.SleepMode = uint8_t(mode);
        QVERIFY(reload(s));
        QCOMPARE(ui().rbInsleepModBus->isChecked(), modbusSelected);
        QCOMPARE(ui().rbInsleepTimer->isChecked(), !modbusSelected);
        QCOMPARE(int(SettingsBlock.SleepMode), mode);
        QVERIFY(onlyStatusRequestsWritten());
    }

    void settingsTexts() {
        TStatusReport s = w->module->status();
        s.BaudRate = 19200;
        s.ModbusAddress = 200;
        s.RunHours = 5, s.RunMinutes = 30, s.RunSeconds = 0;
        s.SleepHours = 200, s.SleepMinutes = 0, s.SleepSeconds = 9;
        s.VoltageThreshold = -5; // top bit set: a negative number
        s.WakeRS232 = 1;
        s.WakeLamp = 255;
        QVERIFY(reload(s));
        QCOMPARE(ui().cbMODBUSSpeed->currentText(), QStringLiteral("19200"));
        QCOMPARE(ui().edMODBUDAddres->text(), QStringLiteral("200"));
        QCOMPARE(ui().edRunTime->text(), QStringLiteral(" 05:30:00"));
        QCOMPARE(ui().edSleepTime->text(), QStringLiteral("200:00:09"));
        QCOMPARE(ui().edVoltPorog->text(), QStringLiteral("-5"));
        QVERIFY(ui().cbFromSleepRS232->isChecked());
        QVERIFY(!ui().cbFromSleepLED->isChecked());
        QCOMPARE(SettingsBlock.BaudRate, 19200);
        QCOMPARE(SettingsBlock.SleepHours, uint8_t(200));
        QCOMPARE(SettingsBlock.VoltageThreshold, -5);
        QVERIFY(onlyStatusRequestsWritten());
    }

    // Readings from a report the module sends on its own (the poll is quiet meanwhile).
    void readingsTexts() {
        w->module->setSilent(true);
        QTest::qWait(400);
        TStatusReport s = w->module->status();
        s.Voltage = 12500;
        s.SupplyVoltage = -1; // top bit set
        s.Current = 0;
        s.PortCounter = 65535;
        s.Input1State = 1;
        s.Input2State = 2;
        s.EndMark = 0;
        s.StatusMark = 13;
        w->module->injectReport(InputReport(s));
        QTRY_COMPARE(ui().lbCounter->text(), QStringLiteral("65535"));
        QCOMPARE(ui().lbCurrVolt->text(), QStringLiteral("12500 мВ"));
        QCOMPARE(ui().lbCurrVoltShunt->text(), QStringLiteral("-1 мВ"));
        QCOMPARE(ui().lbCurrCurr->text(), QStringLiteral("0 мА"));
        QCOMPARE(ui().shON->brushColor(), clIndicatorOn);
        QCOMPARE(ui().shHOLD->brushColor(), clIndicatorOff);
        QCOMPARE(w->window->LastCurrent, uint16_t(0));
    }

    // Minutes or seconds of 100 or more do not fit the edit's two positions: the same length of
    // time is shown with minutes and seconds below 60; SettingsBlock keeps the module's bytes.
    void oversizedIntervalFields() {
        TStatusReport s = w->module->status();
        s.RunHours = 1, s.RunMinutes = 100, s.RunSeconds = 5;
        s.SleepHours = 255, s.SleepMinutes = 255, s.SleepSeconds = 255;
        QVERIFY(reload(s));
        QCOMPARE(ui().edRunTime->text(), QStringLiteral(" 02:40:05"));
        QCOMPARE(ui().edSleepTime->text(), QStringLiteral("255:59:59")); // longest sendable
        QCOMPARE(SettingsBlock.RunMinutes, uint8_t(100));

        // Applied as shown: the same run time, and the longest sleep time the module takes.
        ui().btnApplySleep->click();
        QCOMPARE(std::vector<int>({SettingsBlock.RunHours, SettingsBlock.RunMinutes,
                                   SettingsBlock.RunSeconds, SettingsBlock.SleepHours,
                                   SettingsBlock.SleepMinutes, SettingsBlock.SleepSeconds}),
                 std::vector<int>({2, 40, 5, 255, 59, 59}));
    }

    // While the settings are loaded, reports leave the operator's edits alone.
    void editsKeptWhileLoaded() {
        ui().edMODBUDAddres->setText(QStringLiteral("99"));
        ui().cbFromSleep24V->setChecked(!ui().cbFromSleep24V->isChecked());
        const bool ticked = ui().cbFromSleep24V->isChecked();
        TStatusReport s = w->module->status();
        s.Voltage = 7777;
        w->module->setStatus(s);
        QVERIFY(nextReport());
        QCOMPARE(ui().lbCurrVolt->text(), QStringLiteral("7777 мВ"));
        QCOMPARE(ui().edMODBUDAddres->text(), QStringLiteral("99"));
        QCOMPARE(ui().cbFromSleep24V->isChecked(), ticked);
    }

    // A report too short to reach the marks reads StatusMark 0: nothing on the window changes.
    void shortReportIgnored() {
        w->window->SettingsLoaded = 0;
        const QString before = ui().lbCurrVolt->text();
        ModuleSimulator::Report shortReport(11, 0x55);
        shortReport[0] = 0;
        w->window->HIDCtrlDeviceData(TUSBData.Device, 0, shortReport.data() + 1, 10);
        QCOMPARE(TUSBData.InReport[10], uint8_t(0));
        QCOMPARE(TUSBData.InReport[9], uint8_t(0x55));
        QCOMPARE(ui().lbCurrVolt->text(), before);
        QCOMPARE(w->window->SettingsLoaded, uint8_t(0));
    }
};

QTEST_MAIN(TestPresentation)
#include "tst_presentation.moc"
