// A profile applied to several modules at once, each with its own address, read back and entered
// in the ledger: units in use left alone, and a ledger that fails naming the units it missed.
#include "Batch.h"
#include "LedgerWriteLock.h"
#include "OpsRig.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <map>

using ops::OpError;

namespace {

SettingsValues lineProfile() {
    SettingsValues profile;
    profile.set(SettingsField::Speed, 19200);
    profile.set(SettingsField::Address, 9); // each unit's own address goes over it
    profile.set(SettingsField::WakeRelay, 1);
    return profile;
}

ops::BatchPlan plan() {
    ops::BatchPlan p;
    p.profile = lineProfile();
    p.units = UnitValues::consecutiveAddresses(10);
    p.stamp = ops::ledgerStamp(QStringLiteral("profile apply"), QStringLiteral("L1"),
                               QStringLiteral("Иванова"));
    p.pool = {2, 2};
    return p;
}

} // namespace

class TestOpsBatch : public QObject {
    Q_OBJECT

private slots:
    void unitsSetUpAndRecorded_data() {
        QTest::addColumn<QList<int>>("held");      // modules another program holds
        QTest::addColumn<QList<int>>("addresses"); // each module's, in order; -1: in use
        QTest::newRow("all free") << QList<int>{} << QList<int>{10, 11, 12, 13, 14, 15};
        // A unit in use gets no address: the next unit opened takes it.
        QTest::newRow("one in use") << QList<int>{1} << QList<int>{10, -1, 11, 12, 13, 14};
        QTest::newRow("first and last in use")
            << QList<int>{0, 5} << QList<int>{-1, 10, 11, 12, 13, -1};
    }

    void unitsSetUpAndRecorded() {
        QFETCH(QList<int>, held);
        QFETCH(QList<int>, addresses);
        OpsRig rig;
        for (int i = 0; i < addresses.size(); ++i)
            rig.plug(QStringLiteral("B%1").arg(i));
        std::vector<std::unique_ptr<ModuleLock>> locks;
        for (int i : held)
            locks.push_back(rig.holdAsAnother(size_t(i)));
        const auto ledger = rig.recorder();

        std::map<size_t, int> done;
        const ops::BatchOutcome outcome =
            ops::applyToModules(rig.environment, ops::attachedModules(rig.backend), plan(), *ledger,
                                [&](size_t index, const ops::UnitReport&) {
                                    QCOMPARE(QThread::currentThread(), thread());
                                    ++done[index];
                                });

        QVERIFY2(outcome.ledgerError.isEmpty(), qPrintable(outcome.ledgerError));
        QVERIFY(outcome.notRecorded.isEmpty());
        QCOMPARE(outcome.reports.size(), size_t(addresses.size()));
        QCOMPARE(done.size(), size_t(addresses.size()));
        const QList<LedgerRecord> rows = rig.ledgerRows();
        QCOMPARE(rows.size(), addresses.size());
        for (size_t i = 0; i < outcome.reports.size(); ++i) {
            const ops::UnitReport& report = outcome.reports[i];
            const ModuleSimulator& module = *rig.modules[i];
            const QString serial = QStringLiteral("B%1").arg(i);
            QCOMPARE(done[i], 1);
            QCOMPARE(report.entry.info.serialNumber, serial);
            const auto row = std::find_if(rows.begin(), rows.end(), [&](const LedgerRecord& r) {
                return r.serial == serial;
            });
            QVERIFY(row != rows.end());
            if (addresses[int(i)] < 0) {
                QCOMPARE(report.error, OpError::InUse);
                QVERIFY(!report.changed);
                QCOMPARE(module.writtenCount(), size_t(0));
                QCOMPARE(row->result, QString(LedgerResult::Failed));
                continue;
            }
            QCOMPARE(report.error, OpError::None);
            QCOMPARE(report.values.get(SettingsField::Address),
                     std::optional<int64_t>(addresses[int(i)]));
            QCOMPARE(int(module.status().ModbusAddress), addresses[int(i)]);
            QCOMPARE(module.status().BaudRate, 19200);
            QCOMPARE(int(module.status().WakeRelay), 1);
            QCOMPARE(row->result, QString(LedgerResult::Passed));
            QCOMPARE(row->command, QStringLiteral("profile apply"));
            QCOMPARE(row->station, QStringLiteral("L1"));
            QCOMPARE(row->operatorName, QStringLiteral("Иванова"));
            QCOMPARE(addressIn(row->valuesBefore), 1);
            QCOMPARE(addressIn(row->valuesSent), addresses[int(i)]);
            QCOMPARE(addressIn(row->valuesReadBack), addresses[int(i)]);
        }
    }

    // Stopped (Ctrl+C) before it starts: no unit is sent a word, each is "not-started", and
    // its row says it failed without a state before or read back, since none was read.
    void stoppedBeforeItStarts() {
        OpsRig rig;
        for (int i = 0; i < 3; ++i)
            rig.plug(QStringLiteral("I%1").arg(i));
        rig.stop = true;
        const auto ledger = rig.recorder();
        const ops::BatchOutcome outcome =
            ops::applyToModules(rig.environment, ops::attachedModules(rig.backend), plan(), *ledger,
                                [](size_t, const ops::UnitReport&) {});
        for (size_t i = 0; i < 3; ++i) {
            QCOMPARE(ops::resultCode(outcome.reports[i]), QStringLiteral("not-started"));
            QCOMPARE(rig.modules[i]->writtenCount(), size_t(0));
        }
        const QList<LedgerRecord> rows = rig.ledgerRows();
        QCOMPARE(rows.size(), 3);
        for (const LedgerRecord& row : rows) {
            QCOMPARE(row.result, QString(LedgerResult::Failed));
            QVERIFY2(row.valuesBefore.isEmpty(), qPrintable(row.valuesBefore));
            QVERIFY2(row.valuesReadBack.isEmpty(), qPrintable(row.valuesReadBack));
        }
    }

    // The ledger stops taking rows once the batch is under way (another program holds it past
    // the busy wait): the units are set up all the same, and the outcome names each unit that
    // was changed without its row, never the one left alone.
    void ledgerFailingNamesTheChangedUnits() {
        OpsRig rig;
        for (int i = 0; i < 3; ++i)
            rig.plug(QStringLiteral("N%1").arg(i));
        const auto held = rig.holdAsAnother(1);
        rig.environment.ledgerBusyTimeoutMs = 100;
        std::unique_ptr<LedgerWriteLock> holder;
        // Only once the modules are in hand: the ledger is proven writable when it is opened.
        rig.environment.beforeLedgerWrite = [&] {
            if (!holder)
                holder = std::make_unique<LedgerWriteLock>(rig.ledgerPath());
        };
        const auto ledger = rig.recorder();

        int done = 0;
        const ops::BatchOutcome outcome =
            ops::applyToModules(rig.environment, ops::attachedModules(rig.backend), plan(), *ledger,
                                [&](size_t, const ops::UnitReport&) { ++done; });
        holder.reset();

        QCOMPARE(done, 3);
        QVERIFY(!outcome.ledgerError.isEmpty());
        QStringList named = outcome.notRecorded;
        named.sort();
        QCOMPARE(named,
                 (QStringList{ops::moduleName(rig.entry(0)), ops::moduleName(rig.entry(2))}));
        QCOMPARE(outcome.reports[0].error, OpError::None);
        QCOMPARE(outcome.reports[1].error, OpError::InUse);
        QCOMPARE(outcome.reports[2].error, OpError::None);
        QCOMPARE(int(rig.modules[2]->status().ModbusAddress), 11);
        // What stays of the changed units is the row written before they were touched: pending,
        // with what each was to be sent.
        const QList<LedgerRecord> rows = rig.ledgerRows();
        QCOMPARE(rows.size(), 2);
        for (const LedgerRecord& row : rows) {
            QCOMPARE(row.result, QString(LedgerResult::Pending));
            QVERIFY2(row.valuesSent.contains(QStringLiteral("\"address\"")),
                     qPrintable(row.valuesSent));
        }
    }
};

QTEST_GUILESS_MAIN(TestOpsBatch)
#include "tst_opsbatch.moc"
