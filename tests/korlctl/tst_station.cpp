// The production line's commands in-process over simulated modules: per-unit values on
// profile apply, the station over simulated hot-plug with its ledger, and identify.
#include "Commands.h"
#include "ExitCode.h"
#include "InProcessRun.h"
#include "Ledger.h"
#include "LedgerRows.h"
#include "Profile.h"
#include "SimEvents.h"
#include "SimModules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>
#include <thread>

using namespace std::chrono_literals;
using namespace korlctl;

namespace {

struct Rig {
    QTemporaryDir dir;
    SimulatedBackend backend;
    std::vector<std::shared_ptr<ModuleSimulator>> modules;
    std::atomic<bool> stop{false}; // what Ctrl+C or SIGTERM sets
    QString profile, ledger;
    std::function<void()> beforeLedgerWrite; // before each result row

    explicit Rig(const QString& description = {}) {
        modules = plugSimModules(backend, description);
        profile = write(QStringLiteral("line.json"), Profile);
        ledger = dir.filePath(QStringLiteral("ledger.sqlite"));
    }

    QString write(const QString& name, const QByteArray& text) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            qFatal("cannot write the fixture");
        return file.fileName();
    }

    Result run(const QStringList& args) {
        return runCaptured(backend, args, [&](KorlctlContext& context) {
            context.link.answerLimit = 300ms;
            context.link.writeLimit = 300ms;
            context.readBack.limit = 300ms;
            context.interrupted = &stop;
            context.beforeLedgerWrite = beforeLedgerWrite;
        });
    }

    Result station(const QStringList& extra) {
        return run(QStringList{"station", profile, "--ledger", ledger, "--json"} + extra);
    }

    // Plugs one module `at` from the start of the station's event loop.
    void plugAt(std::chrono::milliseconds at, const QString& description) {
        QTimer::singleShot(at, [this, description] {
            for (const auto& m : plugSimModules(backend, description))
                modules.push_back(m);
        });
    }

    QList<LedgerRecord> ledgerRows() {
        QString error;
        const auto opened = Ledger::open(ledger, &error);
        QList<LedgerRecord> rows;
        if (!opened || !opened->query({}, &rows, &error))
            qWarning("ledger: %s", qPrintable(error));
        return rows;
    }
};

// The JSON lines of a station's output: one object a unit, then the summary.
QList<QJsonObject> lines(const QString& out) {
    QList<QJsonObject> objects;
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        objects << QJsonDocument::fromJson(line.toUtf8()).object();
    return objects;
}

QJsonObject unitLine(const QList<QJsonObject>& objects, const QString& serial) {
    for (const QJsonObject& o : objects)
        if (o.value(QStringLiteral("serial")).toString() == serial)
            return o;
    return {};
}

} // namespace

class TestStation : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // Per-unit values through profile apply --all: each unit's address, its row in the record,
    // and a unit without values refused in its row while the others are set up.
    void applyWithUnitValues_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("csv"); // the --values file, if any
        QTest::addColumn<QList<int>>("addresses");
        QTest::addColumn<QStringList>("results");
        QTest::addColumn<int>("code");
        const QStringList verified{"verified", "verified", "verified"};
        QTest::newRow("first address and on") << QStringList{"--address-from", "10"} << QByteArray()
                                              << QList<int>{10, 11, 12} << verified << 0;
        QTest::newRow("values file") << QStringList{"--values"}
                                     << QByteArray("serial,address,speed\nU1,5,9600\nU2,7,"
                                                   "9600\r\nU3,3,115200\n")
                                     << QList<int>{5, 7, 3} << verified << 0;
        QTest::newRow("unit missing from the file")
            << QStringList{"--values"} << QByteArray("serial,address\nU1,5\nU3,3\n")
            << QList<int>{5, 1, 3} << QStringList{"verified", "refused", "verified"} << 2;
        QTest::newRow("addresses run out")
            << QStringList{"--address-from", "126"} << QByteArray() << QList<int>{126, 127, 1}
            << QStringList{"verified", "verified", "refused"} << 2;
    }

    void applyWithUnitValues() {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, csv);
        QFETCH(QList<int>, addresses);
        QFETCH(QStringList, results);
        QFETCH(int, code);
        Rig rig(QStringLiteral("serial=U1,address=1;serial=U2,address=1;serial=U3,address=1"));
        if (!csv.isEmpty())
            options << rig.write(QStringLiteral("units.csv"), csv);
        const QString report = rig.dir.filePath(QStringLiteral("record.csv"));
        const Result r = rig.run(
            QStringList{"profile", "apply", rig.profile, "--all", "--json", "--report", report} +
            options);
        QCOMPARE(r.code, code);
        const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8())["modules"].toArray();
        QFile file(report);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString record = QString::fromUtf8(file.readAll());
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(int(rig.modules[i]->status().ModbusAddress), addresses[i]);
            QCOMPARE(rows[i]["result"].toString(), results[i]);
            if (results[i] == QLatin1String("verified")) {
                QCOMPARE(rows[i]["values"]["settings"]["address"].toInt(), addresses[i]);
                QVERIFY2(record.contains(QStringLiteral(",U%1,").arg(i + 1)) &&
                             record.contains(QStringLiteral("address=%1").arg(addresses[i])),
                         qPrintable(record));
            } else {
                QVERIFY(!rows[i]["message"].toString().isEmpty());
                QVERIFY(rig.modules[i]->status().BaudRate != 19200); // nothing was sent
            }
        }
    }

    // A bad values option is refused before any module is touched, naming what is wrong.
    void unitValuesRefusedBeforeSending_data() {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("message");
        const QStringList apply{"profile", "apply", "PROFILE", "--all"};
        const QStringList station{"station", "PROFILE", "--ledger", "LEDGER"};
        QTest::newRow("both options")
            << apply << QStringList{"--address-from", "1", "--values"}
            << QByteArray("serial,address\nV1,1\n") << QStringLiteral("вместе");
        QTest::newRow("address out of range") << apply << QStringList{"--address-from", "128"}
                                              << QByteArray() << QStringLiteral("--address-from");
        QTest::newRow("serial twice, named by line")
            << apply << QStringList{"--values"} << QByteArray("serial,address\nV1,1\nV2,2\nV1,3\n")
            << QStringLiteral("4");
        QTest::newRow("station, unknown key")
            << station << QStringList{"--values"} << QByteArray("serial,colour\nV1,red\n")
            << QStringLiteral("colour");
    }

    void unitValuesRefusedBeforeSending() {
        QFETCH(QStringList, command);
        QFETCH(QStringList, options);
        QFETCH(QByteArray, csv);
        QFETCH(QString, message);
        Rig rig(QStringLiteral("serial=V1;serial=V2"));
        command.replaceInStrings(QStringLiteral("PROFILE"), rig.profile);
        command.replaceInStrings(QStringLiteral("LEDGER"), rig.ledger);
        if (!csv.isEmpty())
            options << rig.write(QStringLiteral("units.csv"), csv);
        const Result r = rig.run(command + options);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        for (const auto& m : rig.modules)
            QVERIFY(m->writtenReports().empty());
    }

    // Units plugged one after another get consecutive addresses in that order; each gets its
    // ledger row with the values before, sent and read back.
    void stationSetsUpUnitsAsTheyArePlugged() {
        Rig rig;
        rig.plugAt(50ms, QStringLiteral("serial=S1"));
        rig.plugAt(400ms, QStringLiteral("serial=S2"));
        rig.plugAt(800ms, QStringLiteral("serial=S3"));
        const Result r = rig.station(
            {"--address-from", "10", "--count", "3", "--station", "L1", "--operator", "Иванова"});
        QCOMPARE(r.code, 0);
        const QList<QJsonObject> out = lines(r.out);
        QCOMPARE(out.size(), 4);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(out[i]["serial"].toString(), QStringLiteral("S%1").arg(i + 1));
            QCOMPARE(out[i]["address"].toInt(), 10 + i);
            QCOMPARE(out[i]["result"].toString(), QStringLiteral("verified"));
            QCOMPARE(int(rig.modules[i]->status().ModbusAddress), 10 + i);
        }
        QCOMPARE(out[3]["summary"]["passed"].toInt(), 3);
        const QList<LedgerRecord> rows = rig.ledgerRows();
        QCOMPARE(rows.size(), 3);
        const LedgerRecord& first = rows.front();
        QCOMPARE(first.command, QStringLiteral("station"));
        QCOMPARE(first.station, QStringLiteral("L1"));
        QCOMPARE(first.operatorName, QStringLiteral("Иванова"));
        QCOMPARE(first.profileName, QStringLiteral("line.json"));
        QCOMPARE(first.profileSha256, sha256Hex(Profile));
        QCOMPARE(first.result, QString(LedgerResult::Passed));
        QCOMPARE(settingsFromJsonText(first.valuesBefore)->get(SettingsField::Speed),
                 std::optional<int64_t>(9600));
        for (const QString& text : {first.valuesSent, first.valuesReadBack})
            QCOMPARE(settingsFromJsonText(text)->get(SettingsField::Address),
                     std::optional<int64_t>(10));
    }

    // Without --ledger the station keeps its rows where every other command does: KORL_LEDGER.
    void stationLedgerFromTheEnvironment() {
        Rig rig;
        rig.plugAt(50ms, QStringLiteral("serial=E1"));
        const QByteArray saved = qgetenv("KORL_LEDGER");
        qputenv("KORL_LEDGER", rig.ledger.toUtf8());
        const Result r = rig.run({"station", rig.profile, "--json", "--count", "1"});
        qputenv("KORL_LEDGER", saved);
        QCOMPARE(r.code, 0);
        const QList<LedgerRecord> rows = rig.ledgerRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.front().serial, QStringLiteral("E1"));
    }

    // With a line's database out of reach the units are set up all the same, their rows kept in
    // the local ledger and counted as unsent; --max-unsent takes no unit once that many wait.
    void stationGoesOnWithoutTheLinesDatabase() {
        Rig rig;
        const QByteArray savedData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", rig.dir.filePath(QStringLiteral("data")).toUtf8());
        const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", savedData); });
        rig.plugAt(50ms, QStringLiteral("serial=U1"));
        rig.plugAt(400ms, QStringLiteral("serial=U2"));
        rig.plugAt(800ms, QStringLiteral("serial=U3"));
        // Port 1 on this machine refuses at once.
        const Result r = rig.run({"station", rig.profile, "--json", "--ledger",
                                  "postgresql://korl@127.0.0.1:1/line", "--address-from", "10",
                                  "--count", "3", "--max-unsent", "2"});
        const QList<QJsonObject> out = lines(r.out);
        QCOMPARE(out.size(), 4);
        QCOMPARE(unitLine(out, "U1")["result"].toString(), QStringLiteral("verified"));
        QCOMPARE(unitLine(out, "U2")["result"].toString(), QStringLiteral("verified"));
        QCOMPARE(unitLine(out, "U3")["result"].toString(), QStringLiteral("refused"));
        QVERIFY2(unitLine(out, "U3")["message"].toString().contains(QStringLiteral("предел 2")),
                 qPrintable(r.out));
        QVERIFY(rig.modules.at(2)->status().ModbusAddress != 12); // nothing was sent to it
        // The refused unit's row too: every row is in the local ledger, queued for the server.
        QCOMPARE(out[3]["summary"]["unsent"].toInt(), 3);
        QString error;
        const auto local = Ledger::openForReading(defaultLedgerPath(), &error);
        QVERIFY2(local, qPrintable(error));
        QList<LedgerRecord> rows;
        QVERIFY(local->query({}, &rows, &error));
        QCOMPARE(rows.size(), 3);
        QList<Ledger::Unsent> waiting;
        QVERIFY(local->unsent(&waiting, &error));
        QCOMPARE(waiting.size(), 1);
        QCOMPARE(waiting[0].target, QStringLiteral("postgresql://korl@127.0.0.1:1/line"));
        QCOMPARE(waiting[0].rows, 3);
    }

    // A unit that does not take a setting is "different", one pulled out mid-way fails; the
    // units beside them are set up all the same, and the exit code is the worst unit's.
    void stationUnitsFailOnTheirOwn() {
        Rig rig;
        rig.plugAt(50ms, QStringLiteral("serial=F1,ignore=33;serial=F2,unplug-after=2;serial=F3"));
        const Result r = rig.station({"--address-from", "20", "--count", "3"});
        QCOMPARE(r.code, int(ExitNoAnswer));
        const QList<QJsonObject> out = lines(r.out);
        QCOMPARE(unitLine(out, "F1")["result"].toString(), QStringLiteral("different"));
        QCOMPARE(unitLine(out, "F2")["result"].toString(), QStringLiteral("unplugged"));
        QCOMPARE(unitLine(out, "F3")["result"].toString(), QStringLiteral("verified"));
        QCOMPARE(out.last()["summary"].toObject(), (QJsonObject{{"passed", 1},
                                                                {"different", 1},
                                                                {"failed", 1},
                                                                {"units", 3},
                                                                {"operations", 3},
                                                                {"interrupted", false}}));
        QStringList results;
        for (const LedgerRecord& row : rig.ledgerRows())
            results << row.serial + QLatin1Char('=') + row.result;
        results.sort();
        QCOMPARE(results, (QStringList{"F1=unconfirmed", "F2=unconfirmed", "F3=passed"}));
    }

    // A device is announced before its access rights are in place: a unit that cannot be opened
    // at once is tried again, and fails only when it still cannot.
    void stationTriesAFreshUnitAgain() {
        Rig rig;
        QTimer::singleShot(50ms, [&] {
            rig.modules = plugSimModules(rig.backend, QStringLiteral("serial=X1;serial=X2"));
            for (const auto& m : rig.modules)
                m->setOpenMode(SimOpenMode::CannotOpen);
        });
        QTimer::singleShot(250ms, [&] { rig.modules[0]->setOpenMode(SimOpenMode::Normal); });
        const Result r = rig.station({"--count", "2"});
        QCOMPARE(r.code, int(ExitNoModule));
        const QList<QJsonObject> out = lines(r.out);
        QCOMPARE(unitLine(out, "X1")["result"].toString(), QStringLiteral("verified"));
        QCOMPARE(unitLine(out, "X2")["result"].toString(), QStringLiteral("cannot-open"));
    }

    // A unit that passed and comes back is recognised from the ledger and verified again with
    // the address it got, not the next one; also in a later run of the station.
    void stationKnowsAUnitAgain() {
        Rig rig;
        rig.plugAt(50ms, QStringLiteral("serial=R1"));
        rig.plugAt(400ms, QStringLiteral("serial=R2"));
        QTimer::singleShot(800ms, [&] { rig.backend.unplug(rig.modules.at(0)); });
        QTimer::singleShot(900ms, [&] { rig.backend.plug(rig.modules.at(0)); });
        Result r = rig.station({"--address-from", "10", "--count", "3"});
        QCOMPARE(r.code, 0);
        QList<QJsonObject> out = lines(r.out);
        QCOMPARE(out[2]["serial"].toString(), QStringLiteral("R1"));
        QCOMPARE(out[2]["address"].toInt(), 10);
        QCOMPARE(out[2]["message"].toString(), QStringLiteral("уже настроен"));
        QCOMPARE(out[2]["values"].toObject()["settings"].toObject()["address"].toInt(), 10);

        // A later run with other addresses: R2, already there, keeps 11.
        r = rig.station({"--address-from", "50", "--count", "1"});
        QCOMPARE(r.code, 0);
        out = lines(r.out);
        QCOMPARE(out.size(), 2);
        QCOMPARE(unitLine(out, "R2")["address"].toInt(), 11);
        QCOMPARE(int(rig.modules.at(1)->status().ModbusAddress), 11);
        QCOMPARE(rig.ledgerRows().size(), 4);
    }

    // The ledger holds one form of settings whichever command wrote the row: a unit set up by
    // profile apply and then brought to a station keeps the address apply gave it.
    void stationKnowsAUnitSetUpByApply() {
        Rig rig(QStringLiteral("serial=A1"));
        Result r = rig.run(
            {"profile", "apply", rig.profile, "--address-from", "40", "--ledger", rig.ledger});
        QCOMPARE(r.code, 0);
        r = rig.station({"--address-from", "10", "--count", "1"});
        QCOMPARE(r.code, 0);
        const QJsonObject unit = unitLine(lines(r.out), "A1");
        QCOMPARE(unit["address"].toInt(), 40);
        QCOMPARE(unit["message"].toString(), QStringLiteral("уже настроен"));
        QCOMPARE(int(rig.modules.at(0)->status().ModbusAddress), 40);
    }

    // Only a station run or a profile apply that gave the unit values of its own makes it set
    // up before; a values file's row wins over what the ledger kept, and says so.
    void stationSetUpBeforeOnlyByItsOwnValues_data() {
        QTest::addColumn<QStringList>("before"); // a korlctl command run on C1 first
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("csv"); // the station's --values file, if any
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("message");
        const QStringList from10{"--address-from", "10"};
        const QStringList applied40{"profile", "apply", "PROFILE", "--address-from", "40"};
        QTest::newRow("calibrated") << QStringList{"calibrate", "coef", "1234"} << from10
                                    << QByteArray() << 10 << QString();
        QTest::newRow("set") << QStringList{"set", "speed=9600"} << from10 << QByteArray() << 10
                             << QString();
        QTest::newRow("profile applied without values")
            << QStringList{"profile", "apply", "PROFILE"} << from10 << QByteArray() << 10
            << QString();
        QTest::newRow("values file row over the ledger")
            << applied40 << QStringList{"--values"} << QByteArray("serial,address\nC1,7\n") << 7
            << QStringLiteral("уже настроен; по файлу значений, в журнале address=40");
        QTest::newRow("values file without its row")
            << applied40 << QStringList{"--values"} << QByteArray("serial,address\nZ9,7\n") << 40
            << QStringLiteral("уже настроен");
    }

    void stationSetUpBeforeOnlyByItsOwnValues() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, options);
        QFETCH(QByteArray, csv);
        QFETCH(int, address);
        QFETCH(QString, message);
        Rig rig(QStringLiteral("serial=C1"));
        before.replaceInStrings(QStringLiteral("PROFILE"), rig.profile);
        QCOMPARE(rig.run(before + QStringList{"--ledger", rig.ledger}).code, 0);
        if (!csv.isEmpty())
            options << rig.write(QStringLiteral("units.csv"), csv);
        const Result r = rig.station(options + QStringList{"--count", "1"});
        QCOMPARE(r.code, 0);
        const QJsonObject unit = unitLine(lines(r.out), "C1");
        QCOMPARE(unit["address"].toInt(), address);
        QCOMPARE(unit["message"].toString(), message);
        QCOMPARE(int(rig.modules.at(0)->status().ModbusAddress), address);
    }

    // Two modules that report one serial cannot be told apart by it: neither gets values of its
    // own, and the refusal names both paths.
    void unitsWithOneSerialRefused_data() {
        QTest::addColumn<QStringList>("command");
        QTest::newRow("profile apply")
            << QStringList{"profile", "apply", "PROFILE", "--all", "--json", "--ledger", "LEDGER"};
        QTest::newRow("station") << QStringList{"station", "PROFILE", "--json", "--ledger",
                                                "LEDGER",  "--count", "2"};
    }

    void unitsWithOneSerialRefused() {
        QFETCH(QStringList, command);
        Rig rig(QStringLiteral("serial=D1;serial=D1"));
        command.replaceInStrings(QStringLiteral("PROFILE"), rig.profile);
        command.replaceInStrings(QStringLiteral("LEDGER"), rig.ledger);
        const Result r = rig.run(command + QStringList{"--address-from", "10"});
        QCOMPARE(r.code, int(ExitBadInput));
        QList<QJsonObject> units;
        if (command.front() == QLatin1String("station"))
            units = lines(r.out).mid(0, 2);
        else
            for (const QJsonValue& row :
                 QJsonDocument::fromJson(r.out.toUtf8())["modules"].toArray())
                units << row.toObject();
        QCOMPARE(units.size(), 2);
        for (const QJsonObject& unit : units) {
            QCOMPARE(unit["result"].toString(), QStringLiteral("refused"));
            for (const auto& module : rig.modules)
                QVERIFY2(unit["message"].toString().contains(
                             QString::fromStdString(rig.backend.pathOf(module))),
                         qPrintable(r.out));
        }
        for (const auto& module : rig.modules)
            QVERIFY(module->writtenReports().empty());
    }

    // Units that hold addresses from an earlier run of the profile come back to a run that starts
    // at those addresses: a new unit gets the next address no other unit holds, whether beside
    // them at a station or alone in a profile apply.
    void newUnitSkipsTheAddressesOthersHold_data() {
        QTest::addColumn<bool>("station");
        QTest::newRow("station, beside the returning units") << true;
        QTest::newRow("profile apply, alone") << false;
    }

    void newUnitSkipsTheAddressesOthersHold() {
        QFETCH(bool, station);
        Rig rig(QStringLiteral("serial=Y1;serial=Y2"));
        QCOMPARE(rig.station({"--address-from", "80", "--count", "2"}).code, 0);
        if (!station)
            for (const auto& module : rig.modules)
                rig.backend.unplug(module);
        const auto fresh = plugSimModules(rig.backend, QStringLiteral("serial=N1"));
        const Result r = station ? rig.station({"--address-from", "80", "--count", "3"})
                                 : rig.run({"profile", "apply", rig.profile, "--all", "--json",
                                            "--ledger", rig.ledger, "--address-from", "80"});
        QCOMPARE(r.code, 0);
        QCOMPARE(int(fresh.at(0)->status().ModbusAddress), 82);
        if (station) {
            const QList<QJsonObject> out = lines(r.out);
            QCOMPARE(unitLine(out, "Y1")["address"].toInt(), 80);
            QCOMPARE(unitLine(out, "Y2")["address"].toInt(), 81);
            QCOMPARE(unitLine(out, "N1")["address"].toInt(), 82);
        }
    }

    // A unit that keeps its address from the ledger and one given that address by the values
    // file meet in one run: the second is refused, naming the first.
    void oneRunNeverGivesAnAddressTwice() {
        Rig rig(QStringLiteral("serial=R1"));
        QCOMPARE(rig.run({"profile", "apply", rig.profile, "--address-from", "40", "--ledger",
                          rig.ledger})
                     .code,
                 0);
        const auto fresh = plugSimModules(rig.backend, QStringLiteral("serial=N1"));
        const Result r = rig.station(
            {"--values", rig.write(QStringLiteral("units.csv"), "serial,address\nN1,40\n"),
             "--count", "2"});
        QCOMPARE(r.code, int(ExitBadInput));
        const QList<QJsonObject> out = lines(r.out);
        QCOMPARE(unitLine(out, "R1")["result"].toString(), QStringLiteral("verified"));
        QCOMPARE(unitLine(out, "N1")["result"].toString(), QStringLiteral("refused"));
        QVERIFY2(unitLine(out, "N1")["message"].toString().contains(QStringLiteral("R1")),
                 qPrintable(r.out));
        QVERIFY(fresh.at(0)->writtenReports().empty());
    }

    // Ctrl+C while a (slow) unit is being set up: that unit is finished and recorded, nothing
    // new is taken, the summary is printed and the code says it was interrupted.
    void stationCtrlCFinishesTheUnitUnderWay() {
        Rig rig;
        QTimer::singleShot(50ms, [&] {
            rig.modules = plugSimModules(rig.backend, QStringLiteral("serial=C1"));
            rig.modules[0]->setWriteStall(150ms); // each exchange takes that long
        });
        QTimer::singleShot(250ms, [&] { rig.stop = true; });
        rig.plugAt(300ms, QStringLiteral("serial=C2"));
        const Result r = rig.station({"--address-from", "1"});
        QCOMPARE(r.code, int(ExitInterrupted));
        const QList<QJsonObject> out = lines(r.out);
        QCOMPARE(out.size(), 2);
        QCOMPARE(out[0]["result"].toString(), QStringLiteral("verified"));
        QVERIFY2(isJsonTime(out[0]["time"]), qPrintable(out[0]["time"].toString()));
        QCOMPARE(rig.modules[0]->status().BaudRate, 19200);
        QCOMPARE(out[1]["summary"]["interrupted"].toBool(), true);
        QCOMPARE(rig.ledgerRows().size(), 1);
        // The wait is not silent: the unit being finished is named.
        QVERIFY2(r.err.contains(QStringLiteral("заканчиваю: C1")), qPrintable(r.err));
    }

    // The lines name an address only where a unit got one; the tally counts units by their last
    // result, beside the operations; the exit code follows the units' last results.
    void stationLinesAndTally_data() {
        QTest::addColumn<QString>("events");    // as KORL_SIM_EVENTS
        QTest::addColumn<QStringList>("units"); // each unit line without its time, or its start
        QTest::addColumn<QString>("tally");
        QTest::addColumn<int>("code");
        QTest::newRow("refused unit")
            << "50 plug serial=T1|300 plug serial=T2"
            << QStringList{"T1  адрес 127  проверено", "T2  отклонён; адреса кончились"}
            << "модулей 2 (прошли 1, отличаются 0, не прошли 1), операций 2" << int(ExitBadInput);
        QTest::newRow("failed, passed on a re-plug")
            << "50 plug serial=T1,unplug-after=2|400 plug T1"
            << QStringList{"T1  адрес 127  отключён", "T1  адрес 127  проверено"}
            << "модулей 1 (прошли 1, отличаются 0, не прошли 0), операций 2" << int(ExitDone);
        QTest::newRow("passed, plugged again")
            << "50 plug serial=T1|300 unplug T1|400 plug T1"
            << QStringList{"T1  адрес 127  проверено", "T1  адрес 127  проверено; уже настроен"}
            << "модулей 1 (прошли 1, отличаются 0, не прошли 0), операций 2" << int(ExitDone);
        QTest::newRow("passed, then failed")
            << "50 plug serial=T1|300 unplug T1|400 plug serial=T1,unplug-after=1"
            << QStringList{"T1  адрес 127  проверено", "T1  отключён"}
            << "модулей 1 (прошли 0, отличаются 0, не прошли 1), операций 2" << int(ExitNoAnswer);
    }

    void stationLinesAndTally() {
        QFETCH(QString, events);
        QFETCH(QStringList, units);
        QFETCH(QString, tally);
        QFETCH(int, code);
        for (const bool json : {false, true}) {
            Rig rig;
            scheduleSimEvents(rig.backend, rig.modules, events);
            QStringList args{
                "station",        rig.profile, "--ledger", rig.ledger,
                "--address-from", "127",       "--count",  QString::number(units.size())};
            if (json)
                args << "--json";
            const Result r = rig.run(args);
            QCOMPARE(r.code, code);
            QStringList out = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            if (json) {
                const QList<QJsonObject> objects = lines(r.out);
                QCOMPARE(objects.size(), units.size() + 1);
                for (int i = 0; i < units.size(); ++i)
                    QCOMPARE(objects[i].contains(QStringLiteral("address")),
                             units[i].contains(QStringLiteral("  адрес ")));
                const QJsonObject summary = objects.last()["summary"].toObject();
                QCOMPARE(QStringLiteral("модулей %1 (прошли %2, отличаются %3, не прошли %4), "
                                        "операций %5")
                             .arg(summary["units"].toInt())
                             .arg(summary["passed"].toInt())
                             .arg(summary["different"].toInt())
                             .arg(summary["failed"].toInt())
                             .arg(summary["operations"].toInt()),
                         tally);
                continue;
            }
            QCOMPARE(out.size(), 2 + units.size() + 1);
            for (int i = 0; i < units.size(); ++i)
                QVERIFY2(out[2 + i].mid(10).startsWith(units[i]), qPrintable(out[2 + i]));
            QCOMPARE(out.last(), QStringLiteral("Итого: ") + tally);
        }
    }

    // The ledger stops taking records (here: the file size limit): the unit in flight is named as
    // set up without its row, and its line says so; the message names the units already set up,
    // and the station stops with its own code.
    void stationStopsWhenTheLedgerFails() {
        Rig rig;
        rig.plugAt(50ms, QStringLiteral("serial=L1"));
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        // L2's row goes in as pending before it is touched; its result then finds the ledger
        // full.
        int results = 0;
        rig.beforeLedgerWrite = [&] {
            if (++results == 2) {
                rlimit small = saved;
                small.rlim_cur = 64;
                setrlimit(RLIMIT_FSIZE, &small);
            }
        };
        QTimer::singleShot(500ms, [&] {
            for (const auto& m : plugSimModules(rig.backend, QStringLiteral("serial=L2")))
                rig.modules.push_back(m);
        });
        rig.plugAt(900ms, QStringLiteral("serial=L3"));
        const Result r = rig.station({"--address-from", "1"});
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        QCOMPARE(r.code, int(ExitNotRecorded));
        QVERIFY2(r.err.contains(QStringLiteral("журнал не записан")) &&
                     r.err.contains(QStringLiteral("настроен без записи в журнале: L2")) &&
                     r.err.contains(QStringLiteral("уже настроены модули: L1")),
                 qPrintable(r.err));
        const QList<QJsonObject> out = lines(r.out);
        const QJsonObject lost = unitLine(out, "L2");
        QCOMPARE(lost["result"].toString(), QStringLiteral("not-recorded"));
        QCOMPARE(lost["error"].toString(), QStringLiteral("not-recorded"));
        QCOMPARE(lost["message"].toString(), QStringLiteral("настроен, но не записан в журнал"));
        QVERIFY(unitLine(out, "L3").isEmpty());
    }

    // identify blinks and puts the lamp back as it was, at its end and on Ctrl+C.
    void identifyRestoresTheLamp_data() {
        QTest::addColumn<bool>("lampOn");
        QTest::addColumn<bool>("interrupt");
        QTest::addColumn<int>("code");
        QTest::newRow("off, to the end") << false << false << 0;
        QTest::newRow("on, to the end") << true << false << 0;
        QTest::newRow("on, Ctrl+C") << true << true << int(ExitInterrupted);
    }

    void identifyRestoresTheLamp() {
        QFETCH(bool, lampOn);
        QFETCH(bool, interrupt);
        QFETCH(int, code);
        Rig rig(QStringLiteral("serial=I1"));
        TStatusReport state = rig.modules[0]->status();
        state.LampState = lampOn;
        rig.modules[0]->setStatus(state);
        std::thread stopper;
        if (interrupt)
            stopper = std::thread([&] {
                std::this_thread::sleep_for(400ms);
                rig.stop = true;
            });
        const Result r = rig.run({"identify", "--seconds", "1", "--json"});
        if (stopper.joinable())
            stopper.join();
        QCOMPARE(r.code, code);
        QCOMPARE(bool(rig.modules[0]->status().LampState), lampOn);
        const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(o["lampRestored"].toBool(), true);
        QCOMPARE(o["interrupted"].toBool(), interrupt);
        // It did blink: the lamp was switched more than to put it back.
        int switches = 0;
        for (const auto& report : rig.modules[0]->writtenReports())
            switches += report.at(1) != CmdStatus;
        QVERIFY2(switches >= 2, qPrintable(QString::number(switches)));
    }

    // A blink that did not happen is never reported as one.
    void identifyThatCannotBlink_data() {
        QTest::addColumn<QString>("module");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("says");
        QTest::newRow("pulled out")
            << "serial=I2,unplug-after=3" << int(ExitNoAnswer) << "no-answer"
            << "I2";
        QTest::newRow("lamp commands ignored")
            << QStringLiteral("serial=I2,ignore=%1").arg(int(CmdLamp)) << int(ExitNotFollowed)
            << "not-followed"
            << "Лампа не мигала";
    }

    void identifyThatCannotBlink() {
        QFETCH(QString, module);
        QFETCH(int, code);
        QFETCH(QString, error);
        QFETCH(QString, says);
        Rig rig(module);
        const Result r = rig.run({"identify", "--seconds", "1"});
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(says) && r.out.contains(QStringLiteral("мигает лампой")) &&
                     !r.out.contains(QStringLiteral("Лампа мигала")),
                 qPrintable(r.out + r.err));
        Rig again(module);
        const Result json = again.run({"identify", "--seconds", "1", "--json"});
        QCOMPARE(json.code, code);
        const QJsonObject o = QJsonDocument::fromJson(json.err.toUtf8()).object();
        QCOMPARE(o["error"].toString(), error);
        QCOMPARE(o["exitCode"].toInt(), code);
    }
};

QTEST_GUILESS_MAIN(TestStation)
#include "tst_station.moc"
