// The settings controls: what each sends, when it sends nothing, refused texts, and what they must
// never do: send an Apply before the module's settings are known, keep half of a converted Apply,
// or stay usable after an unplug.
#include "ConnectedWindow.h"
#include "Controls.h"
#include "MaskedTimeEdit.h"
#include "ModalBoxes.h"
#include "PayloadBlocks.h"
#include "ProgramState.h"
#include "ScopedWindowLimits.h"
#include "Switch.h"
#include "ui_frmMain.h"

#include <QMessageBox>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;
using Report = ModuleSimulator::Report;

namespace {
Report SettingsReport(const TSettingsBlock& block) {
    Report r = CommandReport(CmdSettings);
    const auto bytes = block.toBytes();
    std::copy(bytes.begin(), bytes.end(), r.begin() + 2);
    return r;
}
} // namespace

class TestSettings : public QObject {
    Q_OBJECT
    // Exchanges that outlive their module wait out short limits.
    const ScopedWindowLimits m_shortLimits{ShortWindowLimits()};
    std::unique_ptr<ConnectedWindow> w;

    Ui::TformMain& ui() { return *w->window->ui(); }

    // The reports other than status requests that the module took since the last clear.
    std::vector<Report> commands() const {
        std::vector<Report> list;
        for (const auto& r : w->written())
            if (r[1] != CmdStatus)
                list.push_back(r);
        return list;
    }

private slots:
    void init() {
        w = std::make_unique<ConnectedWindow>();
        TStatusReport s = w->module->status();
        s.BaudRate = 9600;
        s.ModbusAddress = 5;
        s.RunHours = 1, s.RunMinutes = 2, s.RunSeconds = 3;
        s.SleepHours = 4, s.SleepMinutes = 5, s.SleepSeconds = 6;
        s.SleepMode = 1;
        s.VoltageThreshold = 11000;
        w->module->setStatus(s);
        QVERIFY(w->waitConnected());
        w->module->clearWrittenReports();
    }
    void cleanup() { w.reset(); }

    void oneByteCommands_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("command");
        QTest::newRow("relay") << "swRelay" << int(CmdRelay);
        QTest::newRow("24 V") << "sw24volt" << int(Cmd24Volt);
        QTest::newRow("lamp") << "swLED" << int(CmdLamp);
        QTest::newRow("wake relay") << "cbFromSleepRelay" << int(CmdWakeRelay);
        QTest::newRow("wake 24 V") << "cbFromSleep24V" << int(CmdWake24V);
        QTest::newRow("wake RS-232") << "cbFromSleepRS232" << int(CmdWakeRS232);
        QTest::newRow("wake lamp") << "cbFromSleepLED" << int(CmdWakeLamp);
    }
    // On and off each send their byte; the control is disabled for the time of the exchange.
    void oneByteCommands() {
        QFETCH(QString, control);
        QFETCH(int, command);
        QWidget* widget = findControl<QWidget>(w->window, control);
        QVERIFY(widget);
        w->module->setAnswerDelay(30ms);
        bool disabledDuringWait = false;
        auto flip = [&] {
            QTimer::singleShot(10, [&] { disabledDuringWait = !widget->isEnabled(); });
            if (auto* sw = qobject_cast<Switch*>(widget))
                QTest::mousePress(sw, Qt::LeftButton, {}, QPoint(10, 10));
            else
                qobject_cast<QCheckBox*>(widget)->click();
        };
        flip();
        QVERIFY(disabledDuringWait);
        QVERIFY(widget->isEnabled());
        flip();
        QCOMPARE(commands(), (std::vector<Report>{CommandReport(uint8_t(command), {1}),
                                                  CommandReport(uint8_t(command), {0})}));
    }

    // Before a load the controls change but send nothing; the next load puts them back.
    void nothingSentWhileNotLoaded() {
        w->window->SettingsLoaded = 0;
        QTest::mousePress(ui().swLED, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(ui().swLED->StateOn());
        ui().cbFromSleepRelay->click();
        ui().rbInsleepTimer->click();
        QVERIFY(commands().empty());
        QTRY_COMPARE(w->window->SettingsLoaded, uint8_t(1));
        QVERIFY(!ui().swLED->StateOn());
        QVERIFY(ui().rbInsleepModBus->isChecked());
        QVERIFY(commands().empty());
    }

    // The sleep-mode buttons send the whole block as loaded, whatever the edits show now; a click
    // on the selected button sends nothing.
    void sleepModeSendsLoadedBlock() {
        ui().edMODBUDAddres->setText(QStringLiteral("99"));
        ui().rbInsleepModBus->click();
        QVERIFY(commands().empty());
        ui().rbInsleepTimer->click();
        TSettingsBlock expected{9600, 1, 2, 3, 4, 5, 6, 5, 0, 11000};
        QCOMPARE(commands(), std::vector<Report>{SettingsReport(expected)});
        QCOMPARE(w->window->SettingsLoaded, uint8_t(1));
    }

    void applies_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("texts");   // speed, address, run, sleep, threshold
        QTest::addColumn<QByteArray>("expected"); // the 16 bytes sent
        QTest::addColumn<QString>("thresholdAfter");
        auto block = [](TSettingsBlock b) {
            const auto a = b.toBytes();
            return QByteArray(reinterpret_cast<const char*>(a.data()), int(a.size()));
        };
        const QStringList base{"9600", "5", " 01:02:03", " 04:05:06", "11000"};
        QTest::newRow("intervals")
            << "btnApplySleep" << QStringList{"9600", "5", "05:30:00", "120:00:00", "11000"}
            << block({9600, 5, 30, 0, 120, 0, 0, 5, 1, 11000}) << "11000";
        QTest::newRow("hours 300, minutes 75")
            << "btnApplySleep" << QStringList{"9600", "5", "300:75:00", "000:00:00", "11000"}
            << block({9600, 44, 75, 0, 0, 0, 0, 5, 1, 11000}) << "11000";
        QTest::newRow("modbus") << "btnApplyModBus"
                                << QStringList{"19200", "200", "000:00:00", "000:00:00", "0"}
                                << block({19200, 1, 2, 3, 4, 5, 6, 200, 1, 11000}) << "0";
        QTest::newRow("address 300")
            << "btnApplyModBus" << QStringList{"115200", "300", "", "", "0"}
            << block({115200, 1, 2, 3, 4, 5, 6, 44, 1, 11000}) << "0";
        QTest::newRow("threshold capped")
            << "btnApplyVolt" << QStringList{"1", "1", "", "", "50000"}
            << block({9600, 1, 2, 3, 4, 5, 6, 5, 1, 40000}) << "40000";
        QTest::newRow("threshold 40000") << "btnApplyVolt" << QStringList{"1", "1", "", "", "40000"}
                                         << block({9600, 1, 2, 3, 4, 5, 6, 5, 1, 40000}) << "40000";
    }
    // Each Apply converts its own group, sends the block and clears SettingsLoaded; other fields go
    // out as loaded. Texts of other groups are not read.
    void applies() {
        QFETCH(QString, button);
        QFETCH(QStringList, texts);
        QFETCH(QByteArray, expected);
        QFETCH(QString, thresholdAfter);
        ui().cbMODBUSSpeed->setEditText(texts[0]);
        ui().edMODBUDAddres->setText(texts[1]);
        if (!texts[2].isEmpty())
            ui().edRunTime->setText(texts[2]);
        if (!texts[3].isEmpty())
            ui().edSleepTime->setText(texts[3]);
        ui().edVoltPorog->setText(texts[4]);
        QTimer::singleShot(0, this, [&] {
            // Runs in the handler's message step: the cap was applied before it.
            QCOMPARE(ui().edVoltPorog->text(), thresholdAfter);
        });
        findControl<QPushButton>(w->window, button)->click();
        Report sent = CommandReport(CmdSettings);
        std::copy(expected.begin(), expected.end(), sent.begin() + 2);
        QCOMPARE(commands(), std::vector<Report>{sent});
        QVERIFY(findControl<QPushButton>(w->window, button)->isEnabled());
        QCOMPARE(w->window->SettingsLoaded, uint8_t(0));
        QCOMPARE(ui().edVoltPorog->text(), thresholdAfter);
    }

    void refusedTexts_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("runTime");
        QTest::addColumn<QString>("message");
        QTest::newRow("speed") << "btnApplyModBus"
                               << "abc"
                               << "5"
                               << ""
                               << "'abc' is not a valid integer value.";
        // Shown as typed, not as markup.
        QTest::newRow("markup in speed") << "btnApplyModBus"
                                         << "<b>96</b>00"
                                         << "5"
                                         << ""
                                         << "'<b>96</b>00' is not a valid integer value.";
        QTest::newRow("empty address") << "btnApplyModBus"
                                       << "19200"
                                       << ""
                                       << ""
                                       << "'' is not a valid integer value.";
        QTest::newRow("two items")
            << "btnApplySleep"
            << ""
            << ""
            << "123:45:  "
            << "List index out of bounds (2)"; // ")" is below "." in code: no full stop
        QTest::newRow("blank hours") << "btnApplySleep"
                                     << ""
                                     << ""
                                     << "   :45:00"
                                     << "'' is not a valid integer value.";
    }
    // A refused text shows its message, sends nothing, leaves the button enabled, SettingsLoaded
    // as it was and SettingsBlock whole (the speed converted before a bad address is not kept).
    void refusedTexts() {
        QFETCH(QString, button);
        QFETCH(QString, speed);
        QFETCH(QString, address);
        QFETCH(QString, runTime);
        QFETCH(QString, message);
        if (!speed.isEmpty() || !address.isEmpty()) {
            ui().cbMODBUSSpeed->setEditText(speed);
            ui().edMODBUDAddres->setText(address);
        }
        if (!runTime.isEmpty())
            ui().edRunTime->setText(runTime);
        const auto blockBefore = SettingsBlock.toBytes();
        ModalBoxes boxes;
        findControl<QPushButton>(w->window, button)->click();
        QCOMPARE(boxes.texts(), QStringList{message});
        QCOMPARE(boxes.seen.front().format, Qt::PlainText);
        QVERIFY(commands().empty());
        QVERIFY(findControl<QPushButton>(w->window, button)->isEnabled());
        QCOMPARE(w->window->SettingsLoaded, uint8_t(1));
        QCOMPARE(SettingsBlock.toBytes(), blockBefore);
    }

    void timeEditRefusalShowsErrorBox_data() {
        QTest::addColumn<QString>("edit");
        QTest::newRow("run time") << "edRunTime";
        QTest::newRow("sleep time") << "edSleepTime";
    }
    // Leaving a time edit with a blank required digit is refused with the standard error box.
    void timeEditRefusalShowsErrorBox() {
        QFETCH(QString, edit);
        auto* timeEdit = findControl<MaskedTimeEdit>(w->window, edit);
        w->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w->window));
        timeEdit->setFocus();
        timeEdit->setText(QStringLiteral("000:00:00"));
        timeEdit->setCursorPosition(4);
        QTest::keyClick(timeEdit, Qt::Key_Backspace); // the last hour digit is blank now
        ModalBoxes boxes;
        QTest::keyClick(timeEdit, Qt::Key_Tab);
        QTRY_COMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].title, QStringLiteral("Инструмент КОРЛ"));
        QCOMPARE(boxes.seen[0].text,
                 QStringLiteral("Invalid input value.  Use escape key to abandon changes."));
        QCOMPARE(boxes.seen[0].icon, int(QMessageBox::Critical));
        QCOMPARE(w->window->focusWidget(), timeEdit); // the focus returns there
    }

    // Until the module's settings have been loaded on this connection, an Apply converts its texts
    // but sends nothing: the block still holds the previous module's values.
    void applyBeforeFirstLoadSendsNothing() {
        w->backend.unplug(w->module);
        QTRY_COMPARE(TUSBData.Connected, uint8_t(0));
        auto next = std::make_shared<ModuleSimulator>();
        next->setAnswerDelay(400ms);
        bool clicked = false;
        QStringList boxTexts;
        QTimer::singleShot(200, this, [&] {
            // Inside the connect-time exchange: connected, settings not loaded yet.
            QCOMPARE(TUSBData.Connected, uint8_t(1));
            QCOMPARE(w->window->SettingsLoaded, uint8_t(0));
            const auto blockBefore = SettingsBlock.toBytes();
            ui().cbMODBUSSpeed->setEditText(QStringLiteral("4800"));
            ui().btnApplyModBus->click();
            ui().edRunTime->setText(QStringLiteral("01:02:03"));
            ui().btnApplySleep->click();
            ModalBoxes boxes;
            ui().edVoltPorog->setText(QStringLiteral("x1"));
            ui().btnApplyVolt->click();
            boxTexts = boxes.texts();
            QCOMPARE(SettingsBlock.toBytes(), blockBefore);
            QVERIFY(ui().btnApplyModBus->isEnabled());
            QVERIFY(ui().btnApplySleep->isEnabled());
            QVERIFY(ui().btnApplyVolt->isEnabled());
            clicked = true;
        });
        w->backend.plug(next);
        QTRY_VERIFY_WITH_TIMEOUT(clicked, 5000);
        QCOMPARE(boxTexts, QStringList{"'x1' is not a valid integer value."});
        QTRY_COMPARE_WITH_TIMEOUT(w->window->SettingsLoaded, uint8_t(1), 5000);
        for (const auto& r : next->writtenReports())
            QCOMPARE(r[1], CmdStatus);
        QVERIFY(ui().btnApplyModBus->isEnabled());
        QCOMPARE(ui().cbMODBUSSpeed->currentText(), QString::number(next->status().BaudRate));
        QCOMPARE(SettingsBlock.BaudRate, next->status().BaudRate);
    }

    // A switch whose exchange outlives the module stays disabled in the disconnected window.
    void switchNotReenabledAfterUnplug() {
        w->module->setSilent(true);
        QTimer::singleShot(100, this, [&] { w->backend.unplug(w->module); });
        QTest::mousePress(ui().swRelay, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(TUSBData.Connected, uint8_t(0));
        QVERIFY(!ui().swRelay->isEnabled());
        QVERIFY(!ui().gbExitSleep->isEnabled());
    }
    // Likewise the sleep-mode group, which its buttons disable while they send.
    void sleepModeGroupNotReenabledAfterUnplug() {
        w->module->setSilent(true);
        QTimer::singleShot(100, this, [&] { w->backend.unplug(w->module); });
        (ui().rbInsleepTimer->isChecked() ? ui().rbInsleepModBus : ui().rbInsleepTimer)->click();
        QCOMPARE(TUSBData.Connected, uint8_t(0));
        QVERIFY(!ui().gbInsleep->isEnabled());
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
