// A settings change verified by reading back, over a simulated module with its faults: how each
// ends, what it names, and whether anything reached the module.
#include "Commands.h"
#include "OpsRig.h"
#include "ReadBack.h"
#include "UnitReport.h"

#include <QTest>

#include <algorithm>

using ops::OpError;

namespace {

enum class Fault {
    None,
    AlreadyHeld,      // the module holds the change already
    IgnoresSettings,  // answers the settings block but does not take it
    StopsDuringCheck, // ignores the block, and the stop flag is set at the first status read back
    SilentFromStart,  // never answers
    SilentAtCommand,  // answers the first status, then goes quiet as the block goes out
    UnpluggedBefore,  // gone before the change starts
    UnpluggedMidway,  // pulled as the settings block arrives
    StopBefore,       // the stop flag set before the change starts
    StopMidway,       // set once the settings block was answered
};

} // namespace

Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(ops::OpError)
Q_DECLARE_METATYPE(std::vector<int>)

class TestOpsReadBack : public QObject {
    Q_OBJECT

private slots:
    void settingsChange_data() {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<OpError>("error");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QString>("code");
        // The command codes the module was written, in order; with `more`, only the first of
        // them, and status requests of read-back after.
        QTest::addColumn<std::vector<int>>("written");
        QTest::addColumn<bool>("more");
        using V = std::vector<int>;
        QTest::newRow("verified") << Fault::None << OpError::None << true << "verified"
                                  << V{CmdStatus, CmdSettings, CmdWakeRelay} << false;
        QTest::newRow("held already, nothing sent")
            << Fault::AlreadyHeld << OpError::None << false << "verified" << V{CmdStatus} << false;
        QTest::newRow("a setting ignored")
            << Fault::IgnoresSettings << OpError::Different << true << "different"
            << V{CmdStatus, CmdSettings, CmdWakeRelay, CmdStatus} << true;
        QTest::newRow("stopped while reading back")
            << Fault::StopsDuringCheck << OpError::Interrupted << true << "interrupted"
            << V{CmdStatus, CmdSettings, CmdWakeRelay, CmdStatus} << false;
        QTest::newRow("no answer at all") << Fault::SilentFromStart << OpError::NoAnswer << false
                                          << "no-answer" << V{CmdStatus} << false;
        QTest::newRow("no answer to the block")
            << Fault::SilentAtCommand << OpError::NoAnswer << true << "no-answer"
            << V{CmdStatus, CmdSettings} << false;
        QTest::newRow("unplugged before")
            << Fault::UnpluggedBefore << OpError::Unplugged << false << "unplugged" << V{} << false;
        QTest::newRow("unplugged midway") << Fault::UnpluggedMidway << OpError::Unplugged << true
                                          << "unplugged" << V{CmdStatus, CmdSettings} << false;
        QTest::newRow("stopped before")
            << Fault::StopBefore << OpError::Interrupted << false << "not-started" << V{} << false;
        QTest::newRow("stopped midway") << Fault::StopMidway << OpError::Interrupted << true
                                        << "interrupted" << V{CmdStatus, CmdSettings} << false;
    }

    void settingsChange() {
        QFETCH(Fault, fault);
        QFETCH(OpError, error);
        QFETCH(bool, changed);
        QFETCH(QString, code);
        QFETCH(std::vector<int>, written);
        QFETCH(bool, more);
        OpsRig rig;
        const auto module = rig.plug(QStringLiteral("R1"));
        const ops::ModuleEntry entry = rig.entry(0);
        const std::unique_ptr<ModuleLink> link = rig.link(0);

        SettingsValues change;
        change.set(SettingsField::Address, 12);
        change.set(SettingsField::WakeRelay, 1);
        if (fault == Fault::AlreadyHeld) {
            TStatusReport state = module->status();
            state.ModbusAddress = 12;
            state.WakeRelay = 1;
            module->setStatus(state);
        }
        if (fault == Fault::IgnoresSettings || fault == Fault::StopsDuringCheck)
            module->setIgnoredCommand(CmdSettings);
        if (fault == Fault::SilentFromStart)
            module->setSilent(true);
        if (fault == Fault::UnpluggedBefore)
            rig.backend.unplug(module);
        if (fault == Fault::UnpluggedMidway)
            module->setUnplugAfterWrites(2);
        if (fault == Fault::StopBefore)
            rig.stop = true;
        int at = 0; // the exchange the tripwire acts at; 0: never
        bool afterAnswer = false;
        std::function<void()> action = [] {};
        if (fault == Fault::SilentAtCommand) {
            at = 2;
            action = [&] { module->setSilent(true); };
        }
        if (fault == Fault::StopMidway || fault == Fault::StopsDuringCheck) {
            at = fault == Fault::StopMidway ? 2 : 4;
            afterAnswer = true;
            action = [&] { rig.stop = true; };
        }
        Tripwire wire(*link, at, afterAnswer, action);

        const auto start = std::chrono::steady_clock::now();
        const ChangeResult result =
            applySettings(wire, change, rig.environment.readBack, &rig.stop);
        const auto took = std::chrono::steady_clock::now() - start;

        const ops::UnitReport report = ops::reportOf(entry, result);
        QCOMPARE(report.error, error);
        QCOMPARE(report.changed, changed);
        QCOMPARE(ops::resultCode(report), code);
        QCOMPARE(result.verified(), error == OpError::None);
        std::vector<int> codes = commandCodes(*module);
        if (more) {
            QVERIFY(codes.size() > written.size());
            QVERIFY(std::all_of(codes.begin() + long(written.size()), codes.end(),
                                [](int c) { return c == CmdStatus; }));
            codes.resize(written.size());
        }
        QCOMPARE(codes, written);

        if (error == OpError::None) {
            QCOMPARE(int(module->status().ModbusAddress), 12);
            QCOMPARE(int(module->status().WakeRelay), 1);
            QVERIFY(result.mismatches.empty());
        }
        if (error == OpError::Different) {
            // Only the field the module did not take, named as sent and as read.
            QCOMPARE(result.mismatches.size(), size_t(1));
            QCOMPARE(result.mismatches[0].field, QStringLiteral("settings.address"));
            QCOMPARE(result.mismatches[0].sent, QStringLiteral("12"));
            QCOMPARE(result.mismatches[0].read, QStringLiteral("1"));
            // Given up only once read-back's limit is (all but a pause) spent.
            QVERIFY(took >= rig.environment.readBack.limit - rig.environment.readBack.pause);
        }
        if (error == OpError::NoAnswer || error == OpError::Unplugged)
            QVERIFY(!report.message.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestOpsReadBack)
#include "tst_opsreadback.moc"
