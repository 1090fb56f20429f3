// Long run: 1000 plug/unplug cycles of the module at random moments of the exchange, over the
// simulated backend, with a second module, silent spells, hung writes and unplugs during the
// connect-time exchange. The plugs come from a thread of their own, so they land anywhere: in a
// wait, in a hung write, in a scan. Afterwards the window must poll the module plugged in last and
// show its settings, with no thread and no device object left over.
#include "ConnectedWindow.h"
#include "frmMainExchange.h"
#include "Limits.h"
#include "ProgramState.h"
#include "ResidentMemory.h"
#include "ThreadCount.h"
#include "ui_frmMain.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <random>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr int Cycles = 1000;
constexpr unsigned Seed = 20240612;

} // namespace

class TestSoak : public QObject {
    Q_OBJECT
private slots:
    void plugCycles();
};

void TestSoak::plugCycles() {
    ConnectedWindow w;
    QVERIFY(w.waitConnected());
    QTest::qWait(300);
    const int threadsBefore = ThreadCount();
    const QStringList namesBefore = ThreadNames();
    const long rssBefore = residentKiB();
    std::printf("soak: seed %u, %d cycles\n", Seed, Cycles);

    auto second = std::make_shared<ModuleSimulator>();
    second->setIdentity("B", "КОРЛ", "second");
    second->setMeasurementDrift(false);

    // Driver thread: only the backend's and the modules' thread-safe calls. Ends before the
    // checks below; `done` crosses to the main thread.
    std::atomic<bool> done{false};
    const std::chrono::milliseconds writeLimit = WindowLimits::current().WriteLimit;
    std::atomic<int> hungWrites{0}, silentSpells{0}, secondPlugs{0};
    std::thread driver([&] {
        std::mt19937 random(Seed);
        const auto chance = [&](int percent) { return int(random() % 100) < percent; };
        const auto pause = [&](int maxMs) {
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % unsigned(maxMs + 1)));
        };
        for (int cycle = 0; cycle < Cycles; ++cycle) {
            if (chance(3)) { // a module that stops answering for a while
                w.module->setSilent(true);
                ++silentSpells;
            }
            // Hung writes: mostly short; twice a run longer than the write limit, so that the
            // writes after it are refused.
            if (cycle == Cycles / 3 || cycle == 2 * Cycles / 3) {
                w.module->setWriteStall(writeLimit + 200ms);
                ++hungWrites;
            } else if (chance(4)) {
                w.module->setWriteStall(std::chrono::milliseconds(20 + random() % 200));
                ++hungWrites;
            }
            if (chance(10)) {
                if (w.backend.pathOf(second).empty()) {
                    w.backend.plug(second);
                    ++secondPlugs;
                } else {
                    w.backend.unplug(second);
                }
            }
            pause(12);
            w.backend.unplug(w.module);
            pause(chance(20) ? 1 : 12); // now and then back at once: during the scan's exchange
            w.module->setSilent(false);
            w.module->setWriteStall(0ms);
            w.backend.plug(w.module);
        }
        done = true;
    });

    // The main thread runs the window meanwhile; the list is sampled as it goes.
    size_t longestList = 0;
    QTimer sample;
    connect(&sample, &QTimer::timeout,
            [&] { longestList = std::max(longestList, w.window->HIDCtrl->devices().size()); });
    sample.start(5);
    QElapsedTimer took;
    took.start();
    const bool finished = QTest::qWaitFor([&] { return done.load(); }, 600000);
    driver.join();
    sample.stop();
    QVERIFY(finished);
    const double cycleSeconds = double(took.elapsed()) / 1000.0;

    // The module plugged in last: alone, with settings of its own.
    w.backend.unplugAll();
    QTRY_COMPARE_WITH_TIMEOUT(TUSBData.Connected, uint8_t(0), 10000);
    auto last = std::make_shared<ModuleSimulator>();
    last->setIdentity("C", "КОРЛ", "last");
    last->setMeasurementDrift(false);
    TStatusReport state = last->status();
    state.ModbusAddress = 77;
    last->setStatus(state);
    w.backend.plug(last);
    QTRY_COMPARE_WITH_TIMEOUT(w.window->ui()->lbSerialNumber->text(), QStringLiteral("last"),
                              10000);
    QVERIFY(QTest::qWaitFor([&] { return w.window->SettingsLoaded == 1; }, 10000));
    QCOMPARE(w.window->ui()->edMODBUDAddres->text(), QStringLiteral("77"));

    // Polling resumes: further status requests, answered.
    last->clearWrittenReports();
    const int errorsBefore = TUSBData.ErrorCount;
    QVERIFY(QTest::qWaitFor([&] { return last->writtenReports().size() >= 3; }, 5000));
    QCOMPARE(TUSBData.ErrorCount, errorsBefore);

    // Nothing left over: the hung writers have ended, and the list holds the one device.
    QVERIFY2(QTest::qWaitFor([&] { return ThreadCount() <= threadsBefore; }, 5000),
             qPrintable(QStringLiteral("threads before: %1; now: %2")
                            .arg(namesBefore.join(QLatin1Char(' ')),
                                 ThreadNames().join(QLatin1Char(' ')))));
    const int threadsAfter = ThreadCount();
    const long rssAfter = residentKiB();
    std::printf("soak: %.1f s for the cycles; %d hung writes, %d silent spells, %d plugs of a "
                "second module\n",
                cycleSeconds, hungWrites.load(), silentSpells.load(), secondPlugs.load());
    std::printf("soak: threads %d before, %d after; device list at most %zu, %zu at the end; RSS "
                "%ld KiB before, %ld KiB after\n",
                threadsBefore, threadsAfter, longestList, w.window->HIDCtrl->devices().size(),
                rssBefore, rssAfter);
    std::fflush(stdout);
    QCOMPARE(threadsAfter, threadsBefore);
    QCOMPARE(w.window->HIDCtrl->devices().size(), size_t(1));
    QVERIFY2(longestList <= 4, qPrintable(QString::number(longestList)));
}

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
