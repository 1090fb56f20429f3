// The command exchange through the real window and the simulated module: the poll, unanswered
// commands, write time-outs, stray and late reports, nested exchanges and closing during a wait.
// The cases run on short limits, but for those that check the real ones.
#include "Application.h"
#include "Colors.h"
#include "ConnectedWindow.h"
#include "frmMainExchange.h"
#include "ProgramState.h"
#include "ScopedWindowLimits.h"
#include "Shape.h"
#include "ThreadCount.h"
#include "ui_frmMain.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace std::chrono_literals;

class TestExchange : public QObject {
    Q_OBJECT
    const ScopedWindowLimits m_shortLimits{ShortWindowLimits()};

    static QString errorText(int count) {
        return QStringLiteral("[!] Ошибок связи: ") + QString::number(count);
    }
    static QColor indicator(const ConnectedWindow& w) {
        return w.window->ui()->DevConIndicator->brushColor();
    }
    static QString serialLabel(const ConnectedWindow& w) {
        return w.window->ui()->lbSerialNumber->text();
    }

private slots:
    void connectsAndPolls() {
        ConnectedWindow w;
        w.module->setIdentity("Завод", "КОРЛ", "SN-0042");
        QVERIFY(w.waitConnected());
        QElapsedTimer sinceConnect;
        sinceConnect.start();
        Ui::TformMain& u = *w.window->ui();
        QCOMPARE(u.lbManufacturer->text(), QStringLiteral("Завод"));
        QCOMPARE(u.lbDeviceName->text(), QStringLiteral("КОРЛ"));
        QCOMPARE(u.lbSerialNumber->text(), QStringLiteral("SN-0042"));
        QCOMPARE(indicator(w), clIndicatorOn);
        QCOMPARE(TUSBData.ErrorCount, 0);
        QVERIFY(w.window->tmUpdater->isActive());
        QCOMPARE(w.written().size(), size_t(1));
        QCOMPARE(w.written().front(), CommandReport(CmdStatus));

        // The next request follows 250 ms after the exchange ended, not earlier.
        QVERIFY(w.waitWritten(2));
        QVERIFY(sinceConnect.elapsed() >= 240);
        QCOMPARE(w.written().at(1), CommandReport(CmdStatus));
        QVERIFY(w.waitWritten(4));
        QCOMPARE(TUSBData.ErrorCount, 0);

        // With a slow module the 250 ms run from the end of each exchange: a request follows
        // the one before it by the answer time plus the pause.
        w.module->setAnswerDelay(400ms);
        QVERIFY(w.waitWritten(6, 3000));
        QElapsedTimer between;
        between.start();
        QVERIFY(w.waitWritten(7, 3000));
        QVERIFY2(between.elapsed() >= 600, qPrintable(QString::number(between.elapsed())));
    }

    void sendWhileDisconnectedDoesNothing() {
        const auto w = ConnectedWindow::withoutModule();
        QTest::qWait(50);
        AnswerReceived = 1;
        SendCommand(CmdRelay, nullptr, 0);
        QCOMPARE(AnswerReceived, uint8_t(1));
        QVERIFY(!w->window->tmUpdater->isActive());
        QCOMPARE(TUSBData.OutReport, (std::array<uint8_t, OutReportSize>{}));
        AnswerReceived = 0;
    }

    // The connect-time request and each poll run out after the answer limit.
    void silentModuleCountsEveryUnansweredRequest() {
        ConnectedWindow w;
        w.module->setSilent(true);
        QElapsedTimer waited;
        waited.start();
        // The connect-time error is dropped from the count but stays on display.
        QTRY_COMPARE_WITH_TIMEOUT(serialLabel(w), errorText(1), 10000);
        QVERIFY(waited.elapsed() >= WindowLimits::current().AnswerLimitPasses);
        QTRY_COMPARE_WITH_TIMEOUT(TUSBData.ErrorCount, 0, 1000);
        QCOMPARE(indicator(w), clYellow);
        QTRY_COMPARE_WITH_TIMEOUT(TUSBData.ErrorCount, 1, 10000);
        QCOMPARE(serialLabel(w), errorText(1));
        QTRY_COMPARE_WITH_TIMEOUT(serialLabel(w), errorText(2), 10000);
    }

    void writeTimeOut_data() {
        QTest::addColumn<bool>("debug");
        QTest::newRow("debug off") << false;
        QTest::newRow("debug on") << true;
    }
    // A write still blocked at the write limit is counted; only the debug display shows it at
    // once.
    void writeTimeOut() {
        QFETCH(bool, debug);
        ConnectedWindow w;
        QVERIFY(w.waitConnected());
        SetTimerEnabled(w.window->tmUpdater, false);
        QTest::qWait(300); // let a poll already under way end
        DebugMode = debug ? 1 : 0;
        const std::chrono::milliseconds limit = WindowLimits::current().WriteLimit;
        w.module->setWriteStall(limit + 300ms);
        QElapsedTimer took;
        took.start();
        SendCommand(CmdLamp, nullptr, 0);
        QVERIFY(took.elapsed() >= limit.count());
        QCOMPARE(TUSBData.ErrorCount, 1);
        if (debug) {
            QCOMPARE(indicator(w), clYellow);
            QCOMPARE(serialLabel(w), errorText(1));
        } else {
            QCOMPARE(indicator(w), clIndicatorOn);
            QCOMPARE(serialLabel(w), w.module->serialNumber());
        }
        w.module->setWriteStall(0ms);
    }

    void realLimits_data() {
        QTest::addColumn<bool>("silent");
        QTest::newRow("unanswered command") << true;
        QTest::newRow("write that hangs") << false;
    }
    // The program's own limits: no answer in 3000 passes, or a report the device has not taken in
    // 3000 ms, is one communication error, and the wait ends then, not much later.
    void realLimits() {
        QFETCH(bool, silent);
        const ScopedWindowLimits real{WindowLimits{}};
        ConnectedWindow w;
        QVERIFY(w.waitConnected());
        SetTimerEnabled(w.window->tmUpdater, false);
        QTest::qWait(300); // let a poll already under way end
        w.module->clearWrittenReports();
        const int errorsBefore = TUSBData.ErrorCount;
        const std::chrono::milliseconds stall = 3500ms;
        QElapsedTimer took;
        took.start();
        if (silent) {
            w.module->setSilent(true);
            SendCommand(CmdLamp, nullptr, 0);
        } else {
            w.module->setWriteStall(stall);
            WriteOutReport();
        }
        const qint64 elapsed = took.elapsed();
        // A write ends at its limit, before the device takes the report.
        QVERIFY2(elapsed >= 3000 && elapsed < (silent ? 4500 : stall.count()),
                 qPrintable(QString::number(elapsed)));
        QCOMPARE(TUSBData.ErrorCount, errorsBefore + 1);
        if (!silent) {
            w.module->setWriteStall(0ms);
            QVERIFY(w.waitWritten(1, 1500)); // the hanging write, before the window goes
        }
    }

    // A write that outlives its wait still carries its own report, not the one built after it;
    // a command asked for while it still hangs is refused at once and counted, never queued.
    void stalledWriteKeepsItsOwnReport() {
        ConnectedWindow w;
        QVERIFY(w.waitConnected());
        SetTimerEnabled(w.window->tmUpdater, false);
        QTest::qWait(300); // let a poll already under way end
        w.module->clearWrittenReports();
        const WindowLimits& limits = WindowLimits::current();
        const std::chrono::milliseconds answerLimit(limits.AnswerLimitPasses);
        w.module->setWriteStall(limits.WriteLimit + answerLimit / 2);
        // In the answer wait of the lamp command, its write still hanging: another command, whose
        // wait the lamp's late answer ends; then an answer for the lamp's own wait.
        QTimer::singleShot(limits.WriteLimit + 100ms, Qt::PreciseTimer, w.window, [&] {
            w.module->setWriteStall(0ms);
            const uint8_t off = 0;
            SendCommand(CmdRelay, &off, 1);
            w.module->sendStatus();
        });
        const uint8_t on = 1;
        SendCommand(CmdLamp, &on, 1);
        QCOMPARE(TUSBData.ErrorCount, 2); // the write that ran out and the one refused after it
        QTest::qWait(100);
        QCOMPARE(w.written(), (std::vector<ModuleSimulator::Report>{CommandReport(CmdLamp, {1})}));
        QCOMPARE(w.module->status().LampState, uint8_t(1));
        QCOMPARE(w.module->status().RelayState, uint8_t(0));
    }

    // A device that keeps every write hanging costs one writer thread, however many writes are
    // asked for while it hangs: each fails at once and counts as a write time-out.
    void hungWritesAddNoThreads() {
        ConnectedWindow w;
        QVERIFY(w.waitConnected());
        SetTimerEnabled(w.window->tmUpdater, false);
        QTest::qWait(300);
        w.module->clearWrittenReports();
        const int threadsBefore = ThreadCount();
        const int errorsBefore = TUSBData.ErrorCount;
        w.module->setWriteStall(WindowLimits::current().WriteLimit + 500ms);
        WriteOutReport(); // runs out at the write limit and goes on hanging
        QCOMPARE(TUSBData.ErrorCount, errorsBefore + 1);
        QElapsedTimer took;
        took.start();
        for (int i = 0; i < 5; ++i)
            WriteOutReport();
        QVERIFY2(took.elapsed() < 100, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(TUSBData.ErrorCount, errorsBefore + 6);
        QCOMPARE(ThreadCount(), threadsBefore);
        w.module->setWriteStall(0ms);
        // The hanging write goes through in the end, alone: nothing refused was queued behind it.
        QVERIFY(w.waitWritten(1, 1500));
        QTest::qWait(100);
        QCOMPARE(w.written().size(), size_t(1));
    }

    // The input handler takes reports of the module's identifiers only, and at most 64 bytes.
    void inputHandlerChecksIdentifiersAndLength() {
        ConnectedWindow w;
        QVERIFY(w.waitConnected());
        SetTimerEnabled(w.window->tmUpdater, false);
        QTest::qWait(300);
        std::vector<uint8_t> answer(100, StatusMarkValue);
        AnswerReceived = 0;
        TUSBData.InReport.fill(0);
        const int productId = TUSBData.ProductID;
        TUSBData.ProductID = productId + 1; // the device's identifiers no longer match
        w.window->HIDCtrlDeviceData(TUSBData.Device, 0, answer.data(), 64);
        TUSBData.ProductID = productId;
        QCOMPARE(AnswerReceived, uint8_t(0));
        QCOMPARE(TUSBData.InReport, (std::array<uint8_t, InReportSize>{}));

        w.window->HIDCtrlDeviceData(TUSBData.Device, 0, answer.data(), int(answer.size()));
        QCOMPARE(AnswerReceived, uint8_t(1));
        QCOMPARE(std::count(TUSBData.InReport.begin(), TUSBData.InReport.end(), StatusMarkValue),
                 long(InReportSize));
        AnswerReceived = 0;
    }

    // Events that are no answer (here a timer firing without pause) do not end a pass early:
    // 200 passes still take at least 200 ms, and running out is counted.
    void unrelatedEventsDoNotShortenTheWait() {
        ConnectedWindow w;
        QVERIFY(w.waitConnected());
        SetTimerEnabled(w.window->tmUpdater, false);
        QTest::qWait(300);
        w.module->setSilent(true);
        QTimer busy;
        int fired = 0;
        connect(&busy, &QTimer::timeout, [&fired] { ++fired; });
        busy.start(0);
        const int errorsBefore = TUSBData.ErrorCount;
        QElapsedTimer took;
        took.start();
        WaitForAnswer(200);
        QVERIFY2(took.elapsed() >= 200, qPrintable(QString::number(took.elapsed())));
        QVERIFY(fired > 200);
        QCOMPARE(TUSBData.ErrorCount, errorsBefore + 1);
    }

    // Enabling a running timer leaves its countdown alone; only a stopped one starts afresh.
    void enablingARunningTimerDoesNotRestartIt() {
        QTimer timer;
        timer.setInterval(1000);
        SetTimerEnabled(&timer, true);
        QTest::qWait(400);
        SetTimerEnabled(&timer, true);
        QVERIFY2(timer.remainingTime() <= 700, qPrintable(QString::number(timer.remainingTime())));
        SetTimerEnabled(&timer, false);
        SetTimerEnabled(&timer, true);
        QVERIFY(timer.remainingTime() > 700);
    }

    // A status report that is no answer is stored and shown, but the wait goes on; an answer that
    // comes after its wait ended does not end the next one.
    void strayAndLateReports() {
        ConnectedWindow w;
        QVERIFY(w.waitConnected());
        w.module->setSilent(true);
        QTest::qWait(600); // a poll under way ends; the next one goes unanswered
        SetTimerEnabled(w.window->tmUpdater, false);
        const int errorsBefore = TUSBData.ErrorCount;

        TStatusReport stray = w.module->status();
        stray.Voltage = 4321;
        stray.EndMark = 0;
        stray.StatusMark = 13;
        const ModuleSimulator::Report report = InputReport(stray);
        w.module->injectReport(report, 20ms);
        AnswerReceived = 0;
        WaitForAnswer(200);
        QCOMPARE(TUSBData.InReport[23], report[1 + 23]);
        QCOMPARE(w.window->ui()->lbCurrVolt->text(), QStringLiteral("4321 мВ"));
        QCOMPARE(TUSBData.ErrorCount, errorsBefore + 1);

        // Late answer: it arrives after a short wait ran out and sets the flag...
        w.module->setSilent(false);
        w.module->setAnswerDelay(150ms);
        SetTimerEnabled(w.window->tmUpdater, false);
        w.module->clearWrittenReports();
        AnswerReceived = 0;
        WriteOutReport();
        WaitForAnswer(10);
        QTRY_COMPARE(AnswerReceived, uint8_t(1));
        // ...but the next exchange clears it and waits for its own answer.
        QElapsedTimer took;
        took.start();
        SendCommand(CmdStatus, nullptr, 0);
        QVERIFY(took.elapsed() >= 140);
        QCOMPARE(AnswerReceived, uint8_t(0));
    }

    // A command started from a timer inside a status wait is written at once; each wait ends on
    // an answer of its own and nothing is counted.
    void nestedExchangeInsideAWait() {
        ConnectedWindow w;
        QVERIFY(w.waitConnected());
        SetTimerEnabled(w.window->tmUpdater, false);
        QTest::qWait(300);
        w.module->setAnswerDelay(40ms);
        w.module->clearWrittenReports();
        const int errorsBefore = TUSBData.ErrorCount;
        bool innerDone = false;
        QTimer::singleShot(5, [&] {
            const uint8_t on = 1;
            SendCommand(CmdRelay, &on, 1);
            innerDone = true;
        });
        SendCommand(CmdStatus, nullptr, 0);
        QVERIFY(innerDone);
        const auto written = w.written();
        QVERIFY(written.size() >= 2);
        QCOMPARE(written[0], CommandReport(CmdStatus));
        QCOMPARE(written[1], CommandReport(CmdRelay, {1}));
        QCOMPARE(TUSBData.ErrorCount, errorsBefore);
        QCOMPARE(w.module->status().RelayState, uint8_t(1));
    }

    // Unplugged during a status request: the wait runs out without counting, and the poll stops
    // at its next tick.
    void unplugDuringAWait() {
        ConnectedWindow w;
        QVERIFY(w.waitConnected());
        w.module->setSilent(true);
        w.module->clearWrittenReports();
        QVERIFY(w.waitWritten(1));
        const int errorsBefore = TUSBData.ErrorCount;
        w.backend.unplug(w.module);
        QTRY_COMPARE(TUSBData.Connected, uint8_t(0));
        QCOMPARE(w.window->ui()->lbSerialNumber->text(), QStringLiteral("- : - : - : -"));
        QTRY_VERIFY_WITH_TIMEOUT(!w.window->tmUpdater->isActive(), 8000);
        QTest::qWait(300);
        QVERIFY(!w.window->tmUpdater->isActive());
        QCOMPARE(TUSBData.ErrorCount, errorsBefore);
    }

    // Closing the window ends a wait on a silent module within a few passes, counting nothing.
    // On the real limits, far from the 50 ms the close takes.
    void closeDuringAWait() {
        const ScopedWindowLimits real{WindowLimits{}};
        ConnectedWindow w;
        QVERIFY(w.waitConnected());
        w.module->setSilent(true);
        SetTimerEnabled(w.window->tmUpdater, false);
        QTest::qWait(300);
        const int errorsBefore = TUSBData.ErrorCount;
        QTimer::singleShot(50, w.window, &QWidget::close);
        QElapsedTimer took;
        took.start();
        SendCommand(CmdStatus, nullptr, 0);
        QVERIFY2(took.elapsed() < 1500, qPrintable(QString::number(took.elapsed())));
        QVERIFY(Application::Terminated());
        QCOMPARE(TUSBData.ErrorCount, errorsBefore);
        // The poll sends nothing more once the application is terminating.
        w.module->clearWrittenReports();
        w.window->tmUpdaterTimer();
        QCOMPARE(w.written().size(), size_t(0));
    }
};

QTEST_MAIN(TestExchange)
#include "tst_exchange.moc"
