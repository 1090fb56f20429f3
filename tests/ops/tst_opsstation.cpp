// The station engine in an event loop over simulated plugs: each unit plugged in is set up once
// with its own address and entered in the ledger, a count or stop() ends it, and a unit seen
// before keeps its values.
#include "OpsRig.h"
#include "Station.h"

#include <map>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

struct StationRig : OpsRig {
    QObject context; // the timers' receiver: none fires once the rig is gone
    std::vector<ops::StationUnit> units;
    QStringList events; // "unit S1", "finished", in the order they came
    std::unique_ptr<ops::Station> station;
    bool hold = false; // each unit waits for its go-ahead

    explicit StationRig(std::optional<int> count, int64_t firstAddress = 10) {
        open(count, firstAddress);
    }

    // A station of its own run (fresh values) over the rig's modules and ledger.
    void open(std::optional<int> count, int64_t firstAddress) {
        ops::StationPlan plan;
        plan.profile.set(SettingsField::Speed, 19200);
        plan.profile.set(SettingsField::Address, 9);
        plan.profile.set(SettingsField::WakeRelay, 1); // a command after the block
        plan.units = UnitValues::consecutiveAddresses(firstAddress);
        plan.stamp = ops::ledgerStamp(QStringLiteral("station"), QStringLiteral("L1"),
                                      QStringLiteral("Петров"));
        plan.count = count;
        plan.pool = {2, 2};
        plan.holdEachUnit = hold;
        station.reset();
        station = std::make_unique<ops::Station>(environment, plan, recorder());
        station->unitDone = [this](const ops::StationUnit& unit) {
            units.push_back(unit);
            events << QStringLiteral("unit ") + unit.report.entry.info.serialNumber;
        };
    }

    void plugAt(std::chrono::milliseconds at, const QStringList& serials) {
        QTimer::singleShot(at, &context, [this, serials] {
            for (const QString& serial : serials)
                plug(serial);
        });
    }

    // Starts the station and runs the event loop until `finished` (true) or the time is up.
    bool run(std::chrono::milliseconds timeout = 20s) {
        QEventLoop loop;
        bool finished = false;
        station->finished = [&] {
            events << QStringLiteral("finished");
            finished = true;
            loop.quit();
        };
        QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
        station->start();
        loop.exec();
        station->finished = [this] { events << QStringLiteral("finished"); };
        // Whatever the station would still do (a late scan, a second `finished`) comes now.
        QTest::qWait(100);
        return finished;
    }
};

int addressOf(const ops::StationUnit& unit) {
    return int(unit.report.values.get(SettingsField::Address).value_or(-1));
}

} // namespace

class TestOpsStation : public QObject {
    Q_OBJECT

private slots:
    // Units plugged one after another are each set up once, in the order they came, with
    // consecutive addresses; every plug-in rescans, and units still there are not taken again.
    // The count stops it: of two plugged at once, the second is left alone.
    void unitsPluggedOneAfterAnother() {
        StationRig rig(3);
        rig.plugAt(50ms, {"S1"});
        rig.plugAt(300ms, {"S2"});
        rig.plugAt(600ms, {"S3", "S4"});
        QVERIFY(rig.run());

        QCOMPARE(rig.events, (QStringList{"unit S1", "unit S2", "unit S3", "finished"}));
        QCOMPARE(rig.station->unitsDone(), 3);
        QVERIFY(rig.station->countDone());
        for (size_t i = 0; i < 3; ++i) {
            const ops::StationUnit& unit = rig.units[i];
            QVERIFY2(unit.report.verified(), qPrintable(unit.report.message));
            QVERIFY(!unit.again);
            QVERIFY(unit.recorded);
            QCOMPARE(addressOf(unit), 10 + int(i));
            QCOMPARE(unit.wanted.get(SettingsField::Speed), std::optional<int64_t>(19200));
            QCOMPARE(int(rig.modules[i]->status().ModbusAddress), 10 + int(i));
        }
        QCOMPARE(rig.modules[3]->writtenCount(), size_t(0));
        const QList<LedgerRecord> rows = rig.ledgerRows();
        QCOMPARE(rows.size(), 3);
        for (const LedgerRecord& row : rows) {
            QCOMPARE(row.command, QStringLiteral("station"));
            QCOMPARE(row.result, QString(LedgerResult::Passed));
        }
    }

    // A unit that passed and comes to a later run (its values handed out afresh), changed
    // meanwhile to another address, is known from the ledger: it is set up again with the address
    // it got, not the next one of this run.
    void aUnitSeenBeforeKeepsItsValues() {
        StationRig rig(1);
        rig.plugAt(50ms, {"R1"});
        QVERIFY(rig.run());
        QCOMPARE(addressOf(rig.units.at(0)), 10);
        QVERIFY(!rig.units[0].again);
        TStatusReport state = rig.modules[0]->status();
        state.ModbusAddress = 3;
        rig.modules[0]->setStatus(state);

        rig.open(1, 50);
        QVERIFY(rig.run()); // R1 is there already: taken as the station starts
        QCOMPARE(rig.units.size(), size_t(2));
        const ops::StationUnit& again = rig.units[1];
        QCOMPARE(again.report.entry.info.serialNumber, QStringLiteral("R1"));
        QVERIFY(again.again);
        QVERIFY2(again.report.verified(), qPrintable(again.report.message));
        QCOMPARE(again.report.message, QStringLiteral("уже настроен"));
        QCOMPARE(addressOf(again), 10);
        QCOMPARE(again.wanted.get(SettingsField::Address), std::optional<int64_t>(10));
        QCOMPARE(int(rig.modules[0]->status().ModbusAddress), 10);
        QCOMPARE(rig.ledgerRows().size(), 2);
    }

    // Units held for a go-ahead: nothing goes to them until it comes, the first plugged in is
    // first among them, one refused gets its row with the reason and nothing sent, stop()
    // refuses the one still waiting, and one pulled out while it waits is not kept waiting.
    void heldUnitsWaitForTheirGoAhead() {
        StationRig rig(std::nullopt);
        rig.hold = true;
        rig.open(std::nullopt, 10);
        QStringList held;
        rig.station->unitHeld = [&](const ops::ModuleEntry& entry, const SettingsValues&) {
            held << entry.info.serialNumber;
        };
        rig.plugAt(50ms, {"H1"});
        rig.plugAt(150ms, {"H2"});
        rig.plugAt(250ms, {"H3"});
        rig.plugAt(350ms, {"H4"});
        QStringList waiting;
        size_t writtenWhileHeld = 0;
        QTimer::singleShot(500ms, &rig.context, [&] {
            for (const ops::ModuleEntry& entry : rig.station->heldUnits())
                waiting << entry.info.serialNumber;
            for (const auto& module : rig.modules)
                writtenWhileHeld += module->writtenCount();
            const std::vector<ops::ModuleEntry> units = rig.station->heldUnits();
            rig.station->goAhead(units.at(0).info.instanceId);
            rig.station->refuseHeld(units.at(1).info.instanceId,
                                    QStringLiteral("этикетка «X» не совпадает с модулем «H2»"));
            rig.backend.unplug(rig.modules.at(3));
        });
        QTimer::singleShot(1500ms, &rig.context, [&] { rig.station->stop(); });
        QVERIFY(rig.run());

        QCOMPARE(held, (QStringList{"H1", "H2", "H3", "H4"}));
        QCOMPARE(waiting, held);
        QCOMPARE(writtenWhileHeld, size_t(0));
        // H2 is refused at once; H1's change, H4's unplug and the stop that refuses H3 come in
        // the order the machine's speed gives; `finished` after them all.
        QCOMPARE(rig.events.size(), 5);
        QCOMPARE(rig.events.front(), QStringLiteral("unit H2"));
        QCOMPARE(rig.events.back(), QStringLiteral("finished"));
        std::map<QString, const ops::StationUnit*> bySerial;
        for (const ops::StationUnit& unit : rig.units)
            bySerial[unit.report.entry.info.serialNumber] = &unit;
        QVERIFY(bySerial.at("H1")->report.verified());
        QCOMPARE(int(rig.modules[0]->status().ModbusAddress), 10);
        for (const char* serial : {"H2", "H3", "H4"}) {
            QCOMPARE(bySerial.at(serial)->report.error, ops::OpError::Refused);
            QVERIFY(bySerial.at(serial)->recorded);
        }
        QCOMPARE(bySerial.at("H2")->report.message,
                 QStringLiteral("этикетка «X» не совпадает с модулем «H2»"));
        QVERIFY(bySerial.at("H4")->report.message.startsWith(QStringLiteral("модуль отключён")));
        QVERIFY(bySerial.at("H3")->report.message.startsWith(QStringLiteral("остановлено")));
        for (size_t i : {1, 2, 3})
            QCOMPARE(rig.modules[i]->writtenCount(), size_t(0));
        QMap<QString, QString> results;
        for (const LedgerRecord& row : rig.ledgerRows())
            results[row.serial] = row.result;
        QCOMPARE(results.value("H1"), QString(LedgerResult::Passed));
        for (const char* serial : {"H2", "H3", "H4"})
            QCOMPARE(results.value(serial), QString(LedgerResult::Failed));
    }

    // stop() while a (slow) unit is being set up: that unit is finished and recorded before
    // `finished`, and a unit plugged in after the stop is not taken. Ctrl+C sets the
    // interruption flag as well: a unit is not left half set up for it either.
    void stopFinishesTheUnitUnderWay_data() {
        QTest::addColumn<bool>("interrupted");
        QTest::newRow("stop()") << false;
        QTest::newRow("stop() on Ctrl+C") << true;
    }

    void stopFinishesTheUnitUnderWay() {
        QFETCH(bool, interrupted);
        StationRig rig(std::nullopt);
        rig.plug(QStringLiteral("C1"))->setWriteStall(60ms); // taken once the loop runs
        QStringList inProgress;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (rig.modules[0]->writtenCount() == 0 || rig.station->stopping())
                return;
            inProgress = rig.station->unitsInProgress();
            rig.stop = interrupted;
            rig.station->stop();
            rig.plug(QStringLiteral("C2"));
        });
        poll.start(5);
        QVERIFY(rig.run());
        poll.stop();

        QCOMPARE(inProgress, QStringList{"C1"});
        QCOMPARE(rig.events, (QStringList{"unit C1", "finished"}));
        const ops::StationUnit& unit = rig.units.at(0);
        QVERIFY2(unit.report.verified(), qPrintable(unit.report.message));
        QVERIFY(unit.recorded);
        QCOMPARE(int(rig.modules[0]->status().ModbusAddress), 10);
        QCOMPARE(rig.modules[0]->status().BaudRate, 19200);
        QCOMPARE(int(rig.modules[0]->status().WakeRelay), 1);
        QCOMPARE(rig.modules.at(1)->writtenCount(), size_t(0));
        QCOMPARE(rig.ledgerRows().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestOpsStation)
#include "tst_opsstation.moc"
