// The current calibration: the values refused before anything is sent, the coefficient a
// reference current gives, and a calibration written and read back from a simulated module.
#include "Calibration.h"
#include "Commands.h"
#include "OpsRig.h"
#include "UnitReport.h"

#include <QTest>

#include <cmath>
#include <limits>

using ops::OpError;

// Checks calibration in three stages: a range check on a shunt value, the arithmetic that turns a
// reference current into a coefficient, and a write to a simulated module. Both write tests plug
// one module into an OpsRig, open its link, pass a block and the state before it to
// ops::writeCalibration, and turn the ChangeResult into a UnitReport, so the reported outcome is
// compared with what the module really holds. A calibration that is not taken comes from
// setIgnoredCommand, which has to be set before the write. The metatypes declared here let the
// data tables carry error codes and command lists.
Q_DECLARE_METATYPE(ops::OpError)
Q_DECLARE_METATYPE(std::vector<int>)

class TestOpsCalibration : public QObject {
    Q_OBJECT

private slots:
    void shuntValues_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("zero") << 0.0 << false;
        QTest::newRow("negative") << -1.0 << false;
        // NaN compares false with everything, so a check that only asks whether the value is too
        // low or too high would let it through.
        QTest::newRow("not a number") << std::nan("") << false;
        // Positive as a double, but below the smallest float, so it would turn into 0 in the
        // block's float field.
        QTest::newRow("0 once a float") << 1e-50 << false;
        QTest::newRow("small") << 1e-6 << true;
        QTest::newRow("the limit") << 100.0 << true;
        QTest::newRow("past the limit") << 100.001 << false;
    }

    void shuntValues() {
        QFETCH(double, value);
        QFETCH(bool, accepted);
        QCOMPARE(ops::acceptableShuntValue(value, ops::MaxShuntResistance), accepted);
    }

    // An accepted coefficient is reference * coef / current with the fraction dropped: 1500 * 1000
    // / 1200 = 1250. It has to fit the 16-bit CurrentCoef and may not be 0.
    void referenceCoefficient_data() {
        QTest::addColumn<double>("reference"); // mA
        QTest::addColumn<int>("current");      // the module's measurement
        QTest::addColumn<int>("coef");         // its coefficient now
        QTest::addColumn<int>("coefficient");  // 0: refused
        QTest::addColumn<QString>("refusal");  // a part of the reason
        QTest::newRow("accepted") << 1500.0 << 1200 << 1000 << 1250 << "";
        QTest::newRow("truncated, not rounded") << 1000.0 << 3000 << 1000 << 333 << "";
        QTest::newRow("the highest") << 65535.0 << 1 << 1 << 65535 << "";
        // A measured current of 0 would be the divisor, so it is refused with a reason of its own
        // and not as a range error.
        QTest::newRow("current 0") << 1500.0 << 0 << 1000 << 0 << "ток 0";
        QTest::newRow("coefficient 0") << 1500.0 << 1200 << 0 << 0 << "коэффициент модуля 0";
        QTest::newRow("above the range") << 65536.0 << 1 << 1 << 0 << "65536 вне диапазона";
        // 0.5 * 1 / 1000 is 0.0005, which truncates to 0; the refusal quotes the truncated value.
        QTest::newRow("below the range") << 0.5 << 1000 << 1 << 0 << "0 вне диапазона";
        // The quotient is far past what an int holds, and converting such a double is undefined in
        // C++, so the range has to be judged while it is still a double.
        QTest::newRow("far beyond") << 1e300 << 1 << 65535 << 0 << "вне диапазона";
        QTest::newRow("no reference") << std::nan("") << 1200 << 1000 << 0 << "вне диапазона";
    }

    void referenceCoefficient() {
        QFETCH(double, reference);
        QFETCH(int, current);
        QFETCH(int, coef);
        QFETCH(int, coefficient);
        QFETCH(QString, refusal);
        TStatusReport before;
        before.Current = uint16_t(current);
        before.CurrentCoef = uint16_t(coef);
        const ops::ReferenceCoefficient got = ops::referenceCoefficient(reference, before);
        // A refused row has to give both the 0 and the reason; an accepted one has to leave the
        // reason empty.
        QCOMPARE(got.coefficient, coefficient);
        if (refusal.isEmpty())
            QVERIFY2(got.refusal.isEmpty(), qPrintable(got.refusal));
        else
            QVERIFY2(got.refusal.contains(refusal), qPrintable(got.refusal));
    }

    void writeCalibration_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("ignored"); // the module answers but does not take it
        QTest::addColumn<OpError>("error");
        QTest::addColumn<QStringList>("mismatches");
        QTest::addColumn<int>("coefAfter");
        // In the order the mismatches are reported, since the test compares the whole list and not
        // just its members.
        const QStringList shunt{"calibration.shuntCurrentMax", "calibration.shuntResistance"};
        QTest::newRow("coefficient")
            << int(CmdWriteCoef) << false << OpError::None << QStringList{} << 1234;
        // The shunt's command leaves the coefficient as it was, and it is not compared.
        QTest::newRow("shunt") << int(CmdWriteShunt) << false << OpError::None << QStringList{}
                               << 1000;
        // The coefficient's command carries the shunt values too, so all three fields differ when
        // the module ignores it. After the shunt's command only the two shunt fields are compared.
        QTest::newRow("coefficient not taken") << int(CmdWriteCoef) << true << OpError::Different
                                               << QStringList{"calibration.coef"} + shunt << 1000;
        QTest::newRow("shunt not taken")
            << int(CmdWriteShunt) << true << OpError::Different << shunt << 1000;
    }

    void writeCalibration() {
        QFETCH(int, command);
        QFETCH(bool, ignored);
        QFETCH(OpError, error);
        QFETCH(QStringList, mismatches);
        QFETCH(int, coefAfter);
        OpsRig rig;
        const auto module = rig.plug(QStringLiteral("K1"));
        if (ignored)
            module->setIgnoredCommand(uint8_t(command));
        const auto link = rig.link(0);
        const TStatusReport before = module->status();
        // Each value differs from the module's defaults (1000, 75 and 0.001), so a field that was
        // not taken cannot pass for one that was.
        TShuntBlock block;
        block.CurrentCoef = 1234;
        block.ShuntCurrentMax = 50.0f;
        block.ShuntResistance = 0.002f;

        const ChangeResult result =
            ops::writeCalibration(*link, rig.environment, uint8_t(command), block, before);
        const ops::UnitReport report = ops::reportOf(rig.entry(0), result);
        QCOMPARE(report.error, error);
        // True even when the module ignored the command: it was sent, so the unit can no longer be
        // reported as untouched.
        QVERIFY(report.changed);
        QStringList fields;
        for (const Mismatch& m : result.mismatches)
            fields << m.field;
        QCOMPARE(fields, mismatches);
        QCOMPARE(result.before.CurrentCoef, before.CurrentCoef);
        QCOMPARE(int(module->status().CurrentCoef), coefAfter);
        QCOMPARE(int(result.after.CurrentCoef), coefAfter);
        if (!ignored) {
            QCOMPARE(module->status().ShuntCurrentMax, 50.0f);
            QCOMPARE(module->status().ShuntResistance, 0.002f);
        }
    }

    // A cancel (the stop flag) before the write leaves the module alone; one while a calibration
    // the module did not take is read back ends it there, without waiting out the limit.
    void stopFlagEndsACalibration_data() {
        QTest::addColumn<int>("stopAfter"); // answers before the flag is set; -1: before any
        QTest::addColumn<QString>("code");
        QTest::addColumn<std::vector<int>>("written");
        QTest::newRow("before the write") << -1 << "not-started" << std::vector<int>{};
        // Exchange 1 is the write and exchange 2 the first status read. The flag goes up once that
        // read is answered, so a third exchange in the list would mean the stop was noticed late.
        QTest::newRow("while reading back")
            << 2 << "interrupted" << std::vector<int>{CmdWriteCoef, CmdStatus};
    }

    void stopFlagEndsACalibration() {
        QFETCH(int, stopAfter);
        QFETCH(QString, code);
        QFETCH(std::vector<int>, written);
        OpsRig rig;
        const auto module = rig.plug(QStringLiteral("K1"));
        // A calibration the module took could be confirmed by the first read-back, leaving no wait
        // for the stop to cut short.
        module->setIgnoredCommand(CmdWriteCoef);
        const auto link = rig.link(0);
        rig.stop = stopAfter < 0;
        // Exchanges are counted from 1, so with -1 the wire never fires and the flag set above
        // does the work. The wire only refers to the link, which has to outlive it.
        Tripwire wire(*link, stopAfter, true, [&] { rig.stop = true; });
        TShuntBlock block;
        block.CurrentCoef = 1234;
        block.ShuntCurrentMax = 50.0f;
        block.ShuntResistance = 0.002f;

        const ChangeResult result =
            ops::writeCalibration(wire, rig.environment, CmdWriteCoef, block, module->status(),
                                  rig.environment.interrupted);
        const ops::UnitReport report = ops::reportOf(rig.entry(0), result);
        QCOMPARE(report.error, OpError::Interrupted);
        // Both rows end in the same error; the code tells a unit that was never written from one
        // left unconfirmed.
        QCOMPARE(ops::resultCode(report), code);
        QCOMPARE(commandCodes(*module), written);
        // Its row: what the module held, and a read-back only where there was one.
        const LedgerRecord row =
            ops::calibrationRow({}, report, result, ops::LedgerCalibration{1234, 50.0f, 0.002f});
        // Failed means nothing was sent. Once the write has gone out the module may hold either
        // calibration, so the row says NotConfirmed.
        QCOMPARE(row.result,
                 QString(report.changed ? LedgerResult::NotConfirmed : LedgerResult::Failed));
        QCOMPARE(row.valuesReadBack.isEmpty(), !report.changed);
        QCOMPARE(row.valuesBefore, ops::calibrationJsonText(1000, 75.0f, 0.001f));
    }
};

QTEST_GUILESS_MAIN(TestOpsCalibration)
#include "tst_opscalibration.moc"
