// ModuleLink over simulated modules: what goes on the wire, which report counts as the answer,
// the limits, an unplug; and the per-module lock.
#include "Commands.h"
#include "ModuleLink.h"
#include "ModuleLock.h"
#include "SimulatedBackend.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace std::chrono_literals;

namespace {

struct Rig {
    SimulatedBackend backend;
    std::shared_ptr<ModuleSimulator> module = std::make_shared<ModuleSimulator>();
    std::unique_ptr<ModuleLink> link;

    // `pooled`: the link writes on a shared pool of threads instead of a thread of its own.
    explicit Rig(LinkTiming timing = {}, bool pooled = false) {
        module->setMeasurementDrift(false);
        backend.setNotifications(false);
        backend.plug(module);
        HidOpenError error;
        link = ModuleLink::open(backend, backend.pluggedDevices().front(), &error, timing,
                                pooled ? std::make_shared<HidWritePool>() : nullptr);
    }
};

LinkTiming shortLimits() {
    LinkTiming t;
    t.writeLimit = 200ms;
    t.answerLimit = 300ms;
    return t;
}

// A status report (ID first) carrying `address`, with the given marks.
ModuleSimulator::Report statusBytes(uint8_t address, uint8_t endMark, uint8_t statusMark) {
    TStatusReport r;
    r.ModbusAddress = address;
    auto data = r.toBytes();
    data[TStatusReport::oEndMark] = endMark;
    data[TStatusReport::oStatusMark] = statusMark;
    ModuleSimulator::Report raw(1 + data.size(), 0); // report ID 0, then the data
    std::copy(data.begin(), data.end(), raw.begin() + 1);
    return raw;
}

} // namespace

class TestModuleLink : public QObject {
    Q_OBJECT

private slots:
    void writesOneZeroPaddedReport() {
        Rig rig;
        QVERIFY(rig.link);
        const uint8_t payload[2] = {7, 9};
        TStatusReport answer;
        QCOMPARE(rig.link->exchange(CmdRelay, &answer, payload, 2), LinkError::None);
        const auto written = rig.module->writtenReports();
        QCOMPARE(written.size(), size_t(1));
        ModuleSimulator::Report expected(OutReportSize, 0);
        expected[1] = CmdRelay;
        expected[2] = 7;
        expected[3] = 9;
        QCOMPARE(written[0], expected);
        QCOMPARE(answer.RelayState, uint8_t(1));
    }

    // Reports already waiting are answers to somebody else's requests; reports without both marks
    // are no answers at all.
    void takesOnlyItsOwnAnswer() {
        Rig rig;
        rig.module->injectReport(statusBytes(99, 13, 13)); // a late answer to an earlier request
        rig.module->setAnswerDelay(50ms);
        rig.module->injectReport(statusBytes(98, 0, 13), 10ms); // status, but not an answer
        rig.module->injectReport(statusBytes(97, 13, 0), 20ms); // no status report
        TStatusReport answer;
        QCOMPARE(rig.link->exchange(CmdStatus, &answer), LinkError::None);
        QCOMPARE(answer.ModbusAddress, uint8_t(1));
    }

    void limits_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<LinkError>("expected");
        QTest::addColumn<int>("minMs");
        QTest::addColumn<bool>("pooled");
        for (bool pooled : {false, true}) {
            const char* writer = pooled ? ", pooled writer" : "";
            QTest::addRow("silent%s", writer) << 0 << LinkError::NoAnswer << 300 << pooled;
            QTest::addRow("write stalls%s", writer)
                << 1 << LinkError::WriteTimedOut << 200 << pooled;
            QTest::addRow("write refused%s", writer) << 2 << LinkError::WriteFailed << 0 << pooled;
        }
    }

    void limits() {
        QFETCH(int, fault);
        QFETCH(LinkError, expected);
        QFETCH(int, minMs);
        QFETCH(bool, pooled);
        Rig rig(shortLimits(), pooled);
        if (fault == 0)
            rig.module->setSilent(true);
        else if (fault == 1)
            rig.module->setWriteStall(1000ms);
        else
            rig.module->setWriteFails(true);
        QElapsedTimer clock;
        clock.start();
        TStatusReport answer;
        QCOMPARE(rig.link->exchange(CmdStatus, &answer), expected);
        QVERIFY2(clock.elapsed() >= minMs - 5 && clock.elapsed() < minMs + 500,
                 qPrintable(QString::number(clock.elapsed())));
        // A link dropped while its write still hangs in the device neither waits nor crashes.
        rig.link.reset();
    }

    // A report asked for while the one before still hangs in the device is not kept for later: it
    // would go out after the link, and then its lock, are gone, into another program's exchange.
    void nothingIsWrittenAfterTheLinkIsGone_data() {
        QTest::addColumn<bool>("pooled");
        QTest::newRow("own writer thread") << false;
        QTest::newRow("pooled writer") << true;
    }

    void nothingIsWrittenAfterTheLinkIsGone() {
        QFETCH(bool, pooled);
        Rig rig(shortLimits(), pooled);
        rig.module->setWriteStall(400ms);
        QCOMPARE(rig.link->write(CmdStatus), LinkError::WriteTimedOut);
        QVERIFY(rig.module->waitForStalledWrite(1000ms));
        QCOMPARE(rig.link->write(CmdRelay), LinkError::WriteTimedOut);
        rig.link.reset();
        QVERIFY(QTest::qWaitFor([&] { return !rig.module->writtenReports().empty(); }, 2000));
        // Long enough for a second stalled write to have ended too.
        QTest::qWait(600);
        const auto written = rig.module->writtenReports();
        QCOMPARE(written.size(), size_t(1));
        QCOMPARE(int(written[0][1]), int(CmdStatus));
    }

    // An exchange in two halves: the answer limit runs from the end of the write, so an owner
    // that comes for the answer late still gets one that came in time, and one that never
    // comes is given up when the limit from the write has passed, not a whole limit later.
    void halvesKeepTheAnswerLimitFromTheWrite_data() {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("lateMs");
        QTest::addColumn<LinkError>("expected");
        QTest::addColumn<int>("maxEndMs");
        QTest::newRow("answered, taken after the limit") << false << 400 << LinkError::None << 50;
        QTest::newRow("silent, taken halfway") << true << 150 << LinkError::NoAnswer << 250;
        QTest::newRow("silent, taken after the limit") << true << 400 << LinkError::NoAnswer << 50;
    }

    void halvesKeepTheAnswerLimitFromTheWrite() {
        QFETCH(bool, silent);
        QFETCH(int, lateMs);
        QFETCH(LinkError, expected);
        QFETCH(int, maxEndMs);
        Rig rig(shortLimits(), true); // answers within 300 ms of the write
        rig.module->setSilent(silent);
        QCOMPARE(rig.link->beginExchange(CmdStatus), LinkError::None);
        std::this_thread::sleep_for(std::chrono::milliseconds(lateMs));
        QElapsedTimer clock;
        clock.start();
        TStatusReport answer;
        QCOMPARE(rig.link->endExchange(&answer), expected);
        QVERIFY2(clock.elapsed() < maxEndMs, qPrintable(QString::number(clock.elapsed())));
        if (expected == LinkError::None)
            QCOMPARE(answer.ModbusAddress, uint8_t(1));
    }

    void unplugIsGone() {
        Rig rig(shortLimits());
        rig.module->setAnswerDelay(100ms);
        std::thread puller([&] {
            std::this_thread::sleep_for(30ms);
            rig.backend.unplug(rig.module);
        });
        TStatusReport answer;
        QCOMPARE(rig.link->exchange(CmdStatus, &answer), LinkError::Gone);
        puller.join();
        QVERIFY(rig.link->isGone());
        QCOMPARE(rig.link->exchange(CmdStatus, &answer), LinkError::Gone);
    }

    // Backends are machines of their own unless they share a lock folder; in a scope a module is
    // held until its lock goes, and a module plugged in again is a new device.
    void simulatedLockScopes() {
        SimulatedBackend one, two;
        one.setNotifications(false);
        two.setNotifications(false);
        const auto module = one.plugModule("sim/hidraw0");
        two.plugModule("sim/hidraw0");
        const HidDeviceInfo a = one.pluggedDevices().front();
        const HidDeviceInfo b = two.pluggedDevices().front();
        ModuleLock::Status status;
        auto first = ModuleLock::tryAcquire(one, a, &status);
        QCOMPARE(status, ModuleLock::Status::Acquired);
        QVERIFY(!ModuleLock::tryAcquire(one, a, &status));
        QCOMPARE(status, ModuleLock::Status::Held);
        QVERIFY(ModuleLock::tryAcquire(two, b, &status)); // another backend's own scope
        one.plug(module);                                 // again: a new device node
        QVERIFY(ModuleLock::tryAcquire(one, one.pluggedDevices().front(), &status));
        first.reset();
        QVERIFY(ModuleLock::tryAcquire(one, a, &status));

        QTemporaryDir shared;
        one.shareLocksIn(shared.path());
        two.shareLocksIn(shared.path());
        auto held = ModuleLock::tryAcquire(one, a, &status);
        QCOMPARE(status, ModuleLock::Status::Acquired);
        QVERIFY(!ModuleLock::tryAcquire(two, b, &status)); // same path, same folder
        QCOMPARE(status, ModuleLock::Status::Held);
        held.reset();
        QVERIFY(ModuleLock::tryAcquire(two, b, &status));
    }

    void sharedScopeWithoutAFolderIsUnavailable() {
        QTemporaryDir dir;
        SimulatedBackend backend;
        backend.setNotifications(false);
        backend.plugModule();
        backend.shareLocksIn(dir.filePath("none"));
        ModuleLock::Status status;
        QString detail;
        QVERIFY(
            !ModuleLock::tryAcquire(backend, backend.pluggedDevices().front(), &status, &detail));
        QCOMPARE(status, ModuleLock::Status::Unavailable);
        QVERIFY(!detail.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestModuleLink)
#include "tst_modulelink.moc"
