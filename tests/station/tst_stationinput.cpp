// What reaches the station from outside as text: its command line, as it fills the start form,
// and a scanned label, as it is compared with a unit's serial.
#include "LabelScan.h"
#include "StationArguments.h"

#include <QTest>

// Checks two readers of outside text against expected results: argument rows go through
// parseStationArguments, label rows through labelFromScan. Qt Test pairs each test function with
// the one of the same name ending in _data and runs it once for each row; labelOptions() has no
// rows. The class keeps no state between the calls, so the order of rows does not matter to it.
class TestStationInput : public QObject {
    Q_OBJECT

private slots:
    void arguments_data() {
        // A row streams its values in the order of these columns, and Qt Test stops on a value of
        // the wrong type.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<int>("units"); // StationFormValues::Units
        QTest::addColumn<QString>("unitsText");
        QTest::addColumn<QString>("ledger");
        QTest::addColumn<QString>("station");
        QTest::addColumn<QString>("operatorName");
        QTest::addColumn<QString>("error");
        // The enum travels as int, so Qt Test needs no metatype for it.
        const int address = int(StationFormValues::Units::AddressFrom);
        const int file = int(StationFormValues::Units::ValuesFile);
        // An empty command line is not a problem: the first address defaults to 1 and the other
        // texts stay empty.
        QTest::newRow("none") << QStringList{} << "" << address << "1"
                              << ""
                              << ""
                              << ""
                              << "";
        QTest::newRow("every option") << QStringList{"line.json", "--address-from", "20",
                                                     "--ledger",  "pg://db/line",   "--station",
                                                     "L2",        "--operator",     "Иванова"}
                                      << "line.json" << address << "20"
                                      << "pg://db/line"
                                      << "L2"
                                      << "Иванова"
                                      << "";
        QTest::newRow("values file with =")
            << QStringList{"--values=units.csv", "p.json"} << "p.json" << file << "units.csv"
            << ""
            << ""
            << ""
            << "";
        QTest::newRow("missing value")
            << QStringList{"p.json", "--operator"} << "p.json" << address << "1"
            << ""
            << ""
            << ""
            << "--operator: нет значения";
        QTest::newRow("unknown and extra")
            << QStringList{"p.json", "--count", "q.json"} << "p.json" << address << "1"
            << ""
            << ""
            << ""
            << "неизвестный параметр --count; лишний аргумент «q.json»";
    }

    void arguments() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, profile);
        QFETCH(int, units);
        QFETCH(QString, unitsText);
        QFETCH(QString, ledger);
        QFETCH(QString, station);
        QFETCH(QString, operatorName);
        QFETCH(QString, error);
        QString problems;
        const StationFormValues v = parseStationArguments(arguments, &problems);
        QCOMPARE(v.profileFile, profile);
        QCOMPARE(int(v.units), units);
        QCOMPARE(v.units == StationFormValues::Units::ValuesFile ? v.valuesFile : v.addressFrom,
                 unitsText);
        QCOMPARE(v.ledger, ledger);
        QCOMPARE(v.station, station);
        QCOMPARE(v.operatorName, operatorName);
        // A null QString equals an empty one, so a row without an error passes even if problems is
        // never written.
        QCOMPARE(problems, error);
    }

    void labelOptions() {
        QString problems;
        const StationFormValues v = parseStationArguments(
            {"--check-label", "--scan-prefix", "]C1", "--scan-suffix=#", "--max-unsent", "50"},
            &problems);
        QVERIFY(problems.isEmpty());
        QCOMPARE(v.maxUnsent, 50);
        // The limit must be a plain number from zero up. QString::toInt alone would accept both
        // "-1" and " 5", as it skips surrounding spaces.
        for (const char* bad : {"-1", "x", " 5"}) {
            parseStationArguments({"--max-unsent", QLatin1String(bad)}, &problems);
            QVERIFY2(problems.startsWith(QStringLiteral("--max-unsent: ")), bad);
        }
        // v still holds the first call's values, as the calls in the loop drop their results.
        QVERIFY(v.checkLabel);
        QCOMPARE(v.scanPrefix, QStringLiteral("]C1"));
        QCOMPARE(v.scanSuffix, QStringLiteral("#"));
    }

    void labels_data() {
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("label");
        QTest::newRow("as it is") << "U0042"
                                  << ""
                                  << ""
                                  << "U0042";
        QTest::newRow("spaces trimmed") << "  U0042 \t"
                                        << ""
                                        << ""
                                        << "U0042";
        // Three characters go from the front and one from the end, leaving U0042.
        QTest::newRow("affixes off") << "]C1U0042#"
                                     << "]C1"
                                     << "#"
                                     << "U0042";
        // An affix that is set but absent is no error, and nothing is cut in its place.
        QTest::newRow("affix only where it is") << "U0042"
                                                << "]C1"
                                                << "#"
                                                << "U0042";
        // The literal is split because a hex escape takes every hex digit after it: 42 would
        // become part of \x1b. The control between U00 and 42 goes too, not just those at the
        // ends.
        QTest::newRow("controls dropped") << QString("\x02U00\x1b"
                                                     "42\r")
                                          << ""
                                          << ""
                                          << "U0042";
        // The order of steps matters here. Dropping the controls gives "]C1 U0042", where the
        // prefix is first at the start; taking it off leaves " U0042", so spaces must be trimmed
        // after that as well.
        QTest::newRow("affix after the controls go") << QString("\x02]C1 U0042\x03") << "]C1"
                                                     << ""
                                                     << "U0042";
        QTest::newRow("inner spaces kept") << "U 42"
                                           << ""
                                           << ""
                                           << "U 42";
        // The expected text follows MaxLabelLength, so the row holds for any limit up to the 1000
        // characters scanned.
        QTest::newRow("too long cut") << QString(1000, QLatin1Char('7')) << ""
                                      << "" << QString(MaxLabelLength, QLatin1Char('7'));
    }

    void labels() {
        QFETCH(QString, scanned);
        QFETCH(QString, prefix);
        QFETCH(QString, suffix);
        QFETCH(QString, label);
        QCOMPARE(labelFromScan(scanned, prefix, suffix), label);
    }
};

QTEST_GUILESS_MAIN(TestStationInput)
#include "tst_stationinput.moc"
