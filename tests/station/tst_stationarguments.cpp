// The station program's command line as it fills the start form.
#include "StationArguments.h"

#include <QTest>

// Feeds argument lists to parseStationArguments and compares the form values and the problem text
// that come back. Qt Test runs arguments() once for each row of arguments_data(); the fetches find
// a column by name and type, so both functions must agree on these. labelOptions() is a single
// call without rows. No window is needed, so the main makes only a QCoreApplication.
class TestStationArguments : public QObject {
    Q_OBJECT

private slots:
    void arguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<int>("units"); // StationFormValues::Units
        QTest::addColumn<QString>("unitsText");
        QTest::addColumn<QString>("ledger");
        QTest::addColumn<QString>("station");
        QTest::addColumn<QString>("operatorName");
        QTest::addColumn<QString>("error");
        const int address = int(StationFormValues::Units::AddressFrom);
        const int file = int(StationFormValues::Units::ValuesFile);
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
        // The option comes before the profile and carries its value after =, so p.json must still
        // be taken as the profile. unitsText now holds units.csv, not an address.
        QTest::newRow("values file with =")
            << QStringList{"--values=units.csv", "p.json"} << "p.json" << file << "units.csv"
            << ""
            << ""
            << ""
            << "";
        // Nothing follows the option: the operator stays empty, and the profile read before it is
        // kept.
        QTest::newRow("missing value")
            << QStringList{"p.json", "--operator"} << "p.json" << address << "1"
            << ""
            << ""
            << ""
            << "--operator: нет значения";
        // Both problems are reported, joined by "; " in the order of the arguments. --count does
        // not swallow what follows it, so q.json is left over as the extra argument.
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
        // QCOMPARE returns on a mismatch, so units is already right when it picks the field:
        // units.csv goes against valuesFile, 1 or 20 against addressFrom.
        QCOMPARE(v.units == StationFormValues::Units::ValuesFile ? v.valuesFile : v.addressFrom,
                 unitsText);
        QCOMPARE(v.ledger, ledger);
        QCOMPARE(v.station, station);
        QCOMPARE(v.operatorName, operatorName);
        QCOMPARE(problems, error);
    }

    // --check-label takes no value, so the option after it must be read on its own.
    void labelOptions() {
        QString problems;
        const StationFormValues v = parseStationArguments(
            {"--check-label", "--scan-prefix", "]C1", "--scan-suffix=#"}, &problems);
        QVERIFY(problems.isEmpty());
        QVERIFY(v.checkLabel);
        QCOMPARE(v.scanPrefix, QStringLiteral("]C1"));
        QCOMPARE(v.scanSuffix, QStringLiteral("#"));
    }
};

QTEST_GUILESS_MAIN(TestStationArguments)
#include "tst_stationarguments.moc"
