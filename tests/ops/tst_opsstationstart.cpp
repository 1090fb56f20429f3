// What a station checks before it takes a unit, as every front-end of the station calls it:
// each refusal names its field and the file or ledger, nothing is opened past the first one,
// and what passes fills the plan.
#include "OpsRig.h"
#include "StationStart.h"

#include <QFile>
#include <QTest>

namespace {

// Each row's rig gets this as line.json. Only the speed, 19200, is read back from the filled plan;
// the other settings are there to make a complete profile that is accepted.
const char* const Profile = R"({"format": "korl-profile", "version": 1,
  "settings": {"speed": 19200, "address": 9, "run": "01:00:00", "sleep": "00:05:00",
               "sleep-mode": "modbus", "threshold": 11000},
  "wake": {"relay": true, "24v": false, "rs232": false, "lamp": true}})";

// Puts a fixture in the rig's folder and gives its path. A failed or short write aborts the whole
// run through qFatal: a truncated fixture could otherwise make a row pass or fail for the wrong
// reason, and QVERIFY cannot be used in a function that returns a value.
QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture");
    return file.fileName();
}

} // namespace

// Table-driven: each row of refusals_data() is one start request, and refusals() builds it over a
// rig of its own, so no file or ledger carries over from one row to the next.
class TestOpsStationStart : public QObject {
    Q_OBJECT

private slots:
    void refusals_data() {
        QTest::addColumn<QString>("profile");     // a file name in the rig's folder
        QTest::addColumn<QString>("addressFrom"); // empty: none
        QTest::addColumn<QString>("values");      // a file name, empty: none
        QTest::addColumn<QString>("ledger");      // empty: the rig's own
        QTest::addColumn<int>("field");           // -1: accepted
        QTest::addColumn<QString>("message");     // a part of the refusal
        // The enum values go in as plain ints so that the same column can hold -1 for a request
        // that is accepted.
        const int profile = int(ops::StationField::Profile);
        const int units = int(ops::StationField::UnitValues);
        const int ledger = int(ops::StationField::Ledger);
        QTest::newRow("all good") << "line.json"
                                  << "10"
                                  << ""
                                  << "" << -1 << "";
        // No fixture of this name is written, so the path points to nothing in the rig's folder.
        QTest::newRow("no profile") << "missing.json"
                                    << "10"
                                    << ""
                                    << "" << profile << "missing.json";
        QTest::newRow("not a profile") << "bad.json"
                                       << "10"
                                       << ""
                                       << "" << profile << "bad.json";
        QTest::newRow("first address no number")
            << "line.json"
            << "x1"
            << ""
            << "" << units << "--address-from: «x1» не целое число";
        // Unlike «x1», -1 does parse as an integer, so this row reaches the range check and
        // expects its separate message.
        QTest::newRow("first address out of range")
            << "line.json"
            << "-1"
            << ""
            << "" << units << "--address-from: -1 вне диапазона 0..127";
        QTest::newRow("no values file") << "line.json"
                                        << ""
                                        << "missing.csv"
                                        << "" << units << "missing.csv";
        // This file gives U1 twice, with addresses 5 and 6, so its values for that serial
        // conflict.
        QTest::newRow("bad values file") << "line.json"
                                         << ""
                                         << "units-bad.csv"
                                         << "" << units << "units-bad.csv";
        QTest::newRow("values file") << "line.json"
                                     << ""
                                     << "units.csv"
                                     << "" << -1 << "";
        // The folder no/folder is not created in the rig's directory, so the ledger file has
        // nowhere to go. Profile and first address are good here, which leaves the ledger as the
        // only cause.
        QTest::newRow("ledger cannot be made")
            << "line.json"
            << "10"
            << ""
            << "no/folder/ledger.sqlite" << ledger << "ledger.sqlite";
        // The profile is checked first: a bad profile with a bad ledger names the profile.
        QTest::newRow("profile before ledger")
            << "missing.json"
            << "10"
            << ""
            << "no/folder/ledger.sqlite" << profile << "missing.json";
    }

    void refusals() {
        QFETCH(QString, profile);
        QFETCH(QString, addressFrom);
        QFETCH(QString, values);
        QFETCH(QString, ledger);
        QFETCH(int, field);
        QFETCH(QString, message);
        OpsRig rig;
        write(rig.dir, QStringLiteral("line.json"), Profile);
        write(rig.dir, QStringLiteral("bad.json"), "{\"format\": ");
        write(rig.dir, QStringLiteral("units.csv"), "serial,address\nU1,5\n");
        write(rig.dir, QStringLiteral("units-bad.csv"), "serial,address\nU1,5\nU1,6\n");
        ops::StationRequest request;
        request.profileFile = rig.dir.filePath(profile);
        // An empty column leaves the request's field untouched, so the row stands for a source not
        // given at all, not for one given as an empty text.
        if (!addressFrom.isEmpty())
            request.units.addressFrom = addressFrom;
        if (!values.isEmpty())
            request.units.valuesFile = rig.dir.filePath(values);
        request.ledgerAddress = ledger.isEmpty() ? rig.ledgerPath() : rig.dir.filePath(ledger);
        request.stamp = ops::ledgerStamp(QStringLiteral("station"), QStringLiteral("L1"),
                                         QStringLiteral("Петров"));
        ops::StationPlan plan;
        std::unique_ptr<ops::LedgerRecorder> recorder;
        // The plan and the recorder are filled through the pointers; an empty optional means the
        // station may start.
        const std::optional<ops::StationRefusal> refusal =
            ops::prepareStation(request, rig.environment, &plan, &recorder);
        if (field < 0) {
            // The message argument can be evaluated even when the check passes, so the refusal is
            // dereferenced only if there is one.
            QVERIFY2(!refusal, qPrintable(refusal ? refusal->message : QString()));
            QVERIFY(recorder);
            QVERIFY(plan.units);
            QCOMPARE(plan.profile.get(SettingsField::Speed), std::optional<int64_t>(19200));
            // The request held the full path, but the stamp keeps the bare file name.
            QCOMPARE(plan.stamp.profileName, QStringLiteral("line.json"));
            // A SHA-256 is 32 bytes, written as two hex digits each: 64 characters.
            QCOMPARE(plan.stamp.profileSha256.size(), 64);
            // The operator came in with the request's stamp and must survive the profile's name
            // and hash being added.
            QCOMPARE(plan.stamp.operatorName, QStringLiteral("Петров"));
            return;
        }
        QVERIFY(refusal);
        QCOMPARE(int(refusal->field), field);
        // Only the ledger field has an error of its own; profile and unit values both give
        // BadInput. So «profile before ledger» expects BadInput although its ledger path is
        // unusable too.
        QCOMPARE(refusal->error, field == int(ops::StationField::Ledger)
                                     ? ops::OpError::LedgerUnavailable
                                     : ops::OpError::BadInput);
        QVERIFY2(refusal->message.contains(message), qPrintable(refusal->message));
        // A refusal hands over nothing, even in the ledger row, where the profile and the first
        // address were good: plan.units must still be empty.
        QVERIFY(!recorder);
        QVERIFY(!plan.units);
    }
};

QTEST_GUILESS_MAIN(TestOpsStationStart)
#include "tst_opsstationstart.moc"
