// Every change to a unit is in the ledger before its first byte goes out: a row "pending" with
// what will be sent, completed in place by the result. A row left pending by a program that
// ended is settled by the next command that reads the unit.
#include "Batch.h"
#include "Commands.h"
#include "LedgerWriteLock.h"
#include "OpsRig.h"
#include "UnitChange.h"

#include <QTest>

#include <thread>

using ops::OpError;

namespace {

SettingsValues addressOf(int address) {
    SettingsValues values;
    values.set(SettingsField::Address, address);
    return values;
}

ops::LedgerStamp stamp(const QString& command) {
    return ops::ledgerStamp(command, QStringLiteral("S1"), QStringLiteral("tester"));
}

} // namespace

class TestOpsWriteAhead : public QObject {
    Q_OBJECT

private slots:
    // What the ledger holds at the first command (the settings block) and after the result.
    void oneUnitIsPendingBeforeItsFirstCommand() {
        OpsRig rig;
        rig.plug(QStringLiteral("W1"));
        const auto link = rig.link(0);
        const auto ledger = rig.recorder();
        QList<LedgerRecord> seen;
        // The second request is the first that changes the unit.
        Tripwire wire(*link, 2, false, [&] { seen = rig.ledgerRows(); });
        const ops::UnitChange done =
            ops::changeUnit(wire, rig.entry(0), addressOf(17), rig.environment.readBack, nullptr,
                            *ledger, stamp(QStringLiteral("set")));
        QVERIFY(done.recorded);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].result, QString(LedgerResult::Pending));
        QCOMPARE(seen[0].serial, QStringLiteral("W1"));
        QCOMPARE(seen[0].valuesSent, ops::settingsJsonText(addressOf(17)));
        const QList<LedgerRecord> after = rig.ledgerRows();
        QCOMPARE(after.size(), 1); // completed in place, not a second row
        QCOMPARE(after[0].rowId, seen[0].rowId);
        QCOMPARE(after[0].result, QString(LedgerResult::Passed));
    }

    // A batch commits every unit's pending row before any unit gets a byte.
    void aBatchIsPendingBeforeAnyUnitIsTouched() {
        OpsRig rig;
        for (int i = 0; i < 4; ++i)
            rig.plug(QStringLiteral("B%1").arg(i));
        // Slow answers keep every unit under way while the ledger is looked at.
        for (const auto& module : rig.modules)
            module->setAnswerDelay(std::chrono::milliseconds(150));
        const auto ledger = rig.recorder();
        QList<LedgerRecord> seenAtFirstWrite;
        // Another connection, on a thread of its own, reads the ledger once the first unit has
        // its first report.
        std::thread looker([&] {
            if (rig.modules[0]->waitForWrittenReports(1, std::chrono::seconds(10)))
                seenAtFirstWrite = rig.ledgerRows();
        });
        ops::BatchPlan plan;
        plan.profile = addressOf(21);
        plan.stamp = stamp(QStringLiteral("profile apply"));
        ops::applyToModules(rig.environment, ops::attachedModules(rig.backend), plan, *ledger, {});
        looker.join();
        QCOMPARE(seenAtFirstWrite.size(), 4);
        for (const LedgerRecord& row : seenAtFirstWrite)
            QCOMPARE(row.result, QString(LedgerResult::Pending));
        const QList<LedgerRecord> after = rig.ledgerRows();
        QCOMPARE(after.size(), 4);
        for (const LedgerRecord& row : after)
            QCOMPARE(row.result, QString(LedgerResult::Passed));
    }

    // A row that an ended program left pending is settled by what the unit holds when the next
    // command reads it: the values it was to be sent, or others.
    void aLeftPendingRowIsSettledByTheNextCommand_data() {
        QTest::addColumn<int>("holds");
        QTest::addColumn<QString>("result");
        QTest::newRow("holds what was to be sent") << 30 << QString(LedgerResult::Passed);
        QTest::newRow("holds something else") << 3 << QString(LedgerResult::NotConfirmed);
    }

    void aLeftPendingRowIsSettledByTheNextCommand() {
        QFETCH(int, holds);
        QFETCH(QString, result);
        OpsRig rig;
        const auto module = rig.plug(QStringLiteral("P1"));
        TStatusReport state = module->status();
        state.ModbusAddress = uint8_t(holds);
        module->setStatus(state);
        {
            // What a program killed mid-change leaves.
            const auto dead = rig.recorder();
            QList<LedgerRecord> left{ops::pendingRow(stamp(QStringLiteral("profile apply")),
                                                     rig.entry(0),
                                                     ops::settingsJsonText(addressOf(30)))};
            QString error;
            QVERIFY(dead->recordPending(&left, &error));
        }
        const auto link = rig.link(0);
        const auto ledger = rig.recorder();
        ops::changeUnit(*link, rig.entry(0), addressOf(5), rig.environment.readBack, nullptr,
                        *ledger, stamp(QStringLiteral("set")));
        const QList<LedgerRecord> rows = rig.ledgerRows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].result, result);
        QVERIFY2(rows[0].message.contains(QStringLiteral("прочитан позже командой «set»")),
                 qPrintable(rows[0].message));
        QCOMPARE(ops::settingsFromJsonText(rows[0].valuesReadBack)->get(SettingsField::Address),
                 std::optional<int64_t>(holds));
        QCOMPARE(rows[1].result, QString(LedgerResult::Passed));
    }

    // A ledger that takes no pending row: nothing goes to the unit.
    void noPendingRowNothingSent() {
        OpsRig rig;
        const auto module = rig.plug(QStringLiteral("N1"));
        const auto link = rig.link(0);
        rig.environment.ledgerBusyTimeoutMs = 50;
        const auto ledger = rig.recorder();
        LedgerWriteLock holder(rig.ledgerPath());
        const ops::UnitChange done =
            ops::changeUnit(*link, rig.entry(0), addressOf(9), rig.environment.readBack, nullptr,
                            *ledger, stamp(QStringLiteral("set")));
        QCOMPARE(done.report.error, OpError::LedgerUnavailable);
        QVERIFY(!done.report.changed);
        QVERIFY(module->writtenReports().empty());
    }
};

QTEST_GUILESS_MAIN(TestOpsWriteAhead)
#include "tst_opswriteahead.moc"
