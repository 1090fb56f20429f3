// Identify over a simulated module: the lamp blinks and comes back as it was, at the end, on an
// interruption, and a module that goes away or falls silent ends it without hanging.
#include "Commands.h"
#include "Identify.h"
#include "SimulatedBackend.h"

#include <QElapsedTimer>
#include <QTest>

#include <thread>

using namespace std::chrono_literals;

namespace {

struct Rig {
    SimulatedBackend backend;
    std::shared_ptr<ModuleSimulator> module = std::make_shared<ModuleSimulator>();
    std::unique_ptr<ModuleLink> link;

    explicit Rig(bool lampOn) {
        module->setMeasurementDrift(false);
        TStatusReport state = module->status();
        state.LampState = lampOn ? 1 : 0;
        module->setStatus(state);
        backend.setNotifications(false);
        backend.plug(module);
        LinkTiming limits;
        limits.writeLimit = 200ms;
        limits.answerLimit = 300ms;
        HidOpenError error;
        link = ModuleLink::open(backend, backend.pluggedDevices().front(), &error, limits);
    }

    // The lamp values sent, in order.
    std::vector<int> lampCommands() const {
        std::vector<int> out;
        for (const auto& report : module->writtenReports())
            if (report.size() > 2 && report[1] == CmdLamp)
                out.push_back(report[2]);
        return out;
    }
};

IdentifyTiming fast(std::chrono::milliseconds duration) {
    IdentifyTiming t;
    t.period = 40ms;
    t.duration = duration;
    t.restoreLimit = 200ms;
    return t;
}

} // namespace

class TestIdentify : public QObject {
    Q_OBJECT

private slots:
    void lampBlinksAndComesBack_data() {
        QTest::addColumn<bool>("lampOn");
        QTest::addColumn<bool>("interrupt");
        QTest::newRow("from off, to the end") << false << false;
        QTest::newRow("from on, to the end") << true << false;
        QTest::newRow("from off, interrupted") << false << true;
        QTest::newRow("from on, interrupted") << true << true;
    }
    void lampBlinksAndComesBack() {
        QFETCH(bool, lampOn);
        QFETCH(bool, interrupt);
        Rig rig(lampOn);
        QVERIFY(rig.link);
        std::atomic<bool> interrupted{false};
        QElapsedTimer sinceInterrupt;
        std::thread interrupter;
        if (interrupt)
            interrupter = std::thread([&] {
                rig.module->waitForWrittenReports(4, 5s);
                sinceInterrupt.start();
                interrupted = true;
            });

        // Interrupted, it would otherwise blink for a minute.
        const IdentifyResult result =
            identifyModule(*rig.link, fast(interrupt ? 60s : 300ms), &interrupted);
        if (interrupter.joinable())
            interrupter.join();

        QVERIFY2(result.lampAsBefore, qPrintable(result.message));
        QCOMPARE(result.interrupted, interrupt);
        QCOMPARE(result.wasOn, lampOn);
        QCOMPARE(result.error, LinkError::None);
        QCOMPARE(rig.module->status().LampState, uint8_t(lampOn));
        if (interrupt)
            QVERIFY2(sinceInterrupt.elapsed() < 5000,
                     qPrintable(QString::number(sinceInterrupt.elapsed())));

        // Alternating from the opposite state, the last command putting it back.
        const std::vector<int> sent = rig.lampCommands();
        QVERIFY2(sent.size() >= 4, qPrintable(QString::number(sent.size())));
        for (size_t i = 0; i + 1 < sent.size(); ++i)
            QCOMPARE(sent[i], int(i % 2 == 0 ? !lampOn : lampOn));
        QCOMPARE(sent.back(), int(lampOn));
        QVERIFY2(result.message.contains(lampOn ? QStringLiteral("(включена)")
                                                : QStringLiteral("(выключена)")),
                 qPrintable(result.message));
    }

    // Already interrupted (Ctrl+C before the module was reached): nothing is switched.
    void interruptedBeforeStartLeavesTheLampAlone() {
        Rig rig(true);
        const std::atomic<bool> interrupted{true};
        const IdentifyResult result = identifyModule(*rig.link, fast(60s), &interrupted);
        QVERIFY(result.lampAsBefore);
        QVERIFY(result.interrupted);
        QVERIFY(rig.lampCommands().empty());
    }

    // The module goes away or falls silent mid-blink: failure is reported, promptly.
    void failureMidBlinkIsReported_data() {
        QTest::addColumn<bool>("unplug");
        QTest::addColumn<LinkError>("error");
        QTest::newRow("unplugged") << true << LinkError::Gone;
        QTest::newRow("falls silent") << false << LinkError::NoAnswer;
    }
    void failureMidBlinkIsReported() {
        QFETCH(bool, unplug);
        QFETCH(LinkError, error);
        Rig rig(false);
        std::thread silencer;
        if (unplug)
            rig.module->setUnplugAfterWrites(4);
        else
            silencer = std::thread([&] {
                rig.module->waitForWrittenReports(4, 5s);
                rig.module->setSilent(true);
            });
        QElapsedTimer timer;
        timer.start();
        const IdentifyResult result = identifyModule(*rig.link, fast(60s), nullptr);
        if (silencer.joinable())
            silencer.join();
        QVERIFY(timer.elapsed() < 20000);
        QVERIFY2(!result.lampAsBefore, qPrintable(result.message));
        QCOMPARE(result.error, error);
        QVERIFY2(result.message.contains(linkErrorText(error)), qPrintable(result.message));
        QVERIFY2(result.message.contains(QStringLiteral("не")), qPrintable(result.message));
    }

    // A module that answers every lamp command but switches nothing: no blink is claimed, the
    // blinking stops at the first switch its status never shows, and the lamp is as it was.
    void ignoredLampCommandsAreNoBlink_data() {
        QTest::addColumn<bool>("lampOn");
        QTest::newRow("lamp off") << false;
        QTest::newRow("lamp on") << true;
    }
    void ignoredLampCommandsAreNoBlink() {
        QFETCH(bool, lampOn);
        Rig rig(lampOn);
        rig.module->setIgnoredCommand(CmdLamp);
        const IdentifyResult result = identifyModule(*rig.link, fast(60s), nullptr);
        QVERIFY(!result.followed);
        QVERIFY(result.lampAsBefore);
        QVERIFY(!result.interrupted);
        QCOMPARE(result.error, LinkError::None);
        QVERIFY2(result.message.startsWith(QStringLiteral("Лампа не мигала")),
                 qPrintable(result.message));
        QCOMPARE(rig.lampCommands().size(), size_t(2)); // one switch, one to put it back
    }

    // A module that takes the lamp command but never switches: the lamp stays lit after the
    // blink only if the module says so, and then it is reported, never claimed restored.
    void lampThatDoesNotComeBackIsReported() {
        Rig rig(false);
        std::thread stuck([&] {
            rig.module->waitForWrittenReports(3, 5s);
            TStatusReport state = rig.module->status();
            state.LampState = 1;
            rig.module->setStatus(state);
            rig.module->setIgnoredCommand(CmdLamp);
        });
        // Long enough that the switch above happens while it still blinks.
        const IdentifyResult result = identifyModule(*rig.link, fast(1s), nullptr);
        stuck.join();
        QVERIFY2(!result.lampAsBefore, qPrintable(result.message));
        QCOMPARE(result.error, LinkError::None);
        QVERIFY2(result.message.contains(QStringLiteral("включена")), qPrintable(result.message));
    }
};

QTEST_GUILESS_MAIN(TestIdentify)
#include "tst_identify.moc"
