// korlctl in-process over simulated modules: each command's main path, what goes on the wire,
// read-back, refusals before anything is sent, module choice, the lock and the limits.
#include "Commands.h"
#include "Korlctl.h"
#include "ModuleLock.h"
#include "PayloadBlocks.h"
#include "Profile.h"
#include "SimModules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

struct Result {
    int code = -1;
    QString out, err;
};

struct Rig {
    SimulatedBackend backend;
    std::vector<std::shared_ptr<ModuleSimulator>> modules;

    explicit Rig(const QString& description) {
        backend.setNotifications(false);
        modules = plugSimModules(backend, description);
    }

    Result run(const QStringList& args) {
        Result r;
        QTextStream out(&r.out), err(&r.err);
        KorlctlContext context(backend, out, err);
        context.link.answerLimit = 300ms;
        context.link.writeLimit = 300ms;
        context.readBack.limit = 300ms;
        context.calibrationPause = 0ms;
        r.code = runKorlctl(args, context);
        return r;
    }

    // Another program's lock on module `index`: another lock object in the same scope.
    std::unique_ptr<ModuleLock> hold(size_t index) {
        const std::string path = backend.pathOf(modules[index]);
        for (const HidDeviceInfo& info : backend.pluggedDevices())
            if (info.path == path) {
                ModuleLock::Status status;
                return ModuleLock::tryAcquire(backend, info, &status);
            }
        return nullptr;
    }

    // Command codes of the reports module `index` was sent.
    std::vector<int> commands(size_t index) const {
        std::vector<int> codes;
        for (const auto& report : modules[index]->writtenReports())
            codes.push_back(report.at(1));
        return codes;
    }
};

QJsonDocument json(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8());
}

const char* const Profile = R"({"format": "korl-profile", "version": 1,
  "settings": {"speed": 19200, "address": 9, "run": "01:00:00", "sleep": "00:05:00",
               "sleep-mode": "modbus", "threshold": 11000},
  "wake": {"relay": true, "24v": false, "rs232": false, "lamp": true}})";

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
    return path;
}

} // namespace

class TestKorlctl : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void listShowsEveryModuleAndWhoHoldsIt() {
        Rig rig(QStringLiteral("serial=A1;serial=A2,strings=evil\\e[31m"));
        const auto held = rig.hold(0);
        Result r = rig.run({"list"});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("занят другой программой")));
        QVERIFY(r.out.contains(QStringLiteral("свободен")));
        QVERIFY2(!r.out.contains(QChar(0x1B)) && r.out.contains(QStringLiteral("evil\uFFFD[31m")),
                 qPrintable(r.out));
        r = rig.run({"list", "--json"});
        const QJsonArray list = json(r.out).array();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0]["serial"].toString(), QStringLiteral("A1"));
        QCOMPARE(list[0]["inUse"].toBool(), true);
        QCOMPARE(list[1]["number"].toInt(), 2);
        QCOMPARE(Rig(QString()).run({"list"}).code, 3);
    }

    void statusDecodesTheReport() {
        Rig rig(QStringLiteral("address=5,threshold=9000,load=120"));
        Result r = rig.run({"status", "--json"});
        QCOMPARE(r.code, 0);
        const QJsonObject o = json(r.out).object();
        QCOMPARE(o["settings"]["address"].toInt(), 5);
        QCOMPARE(o["settings"]["threshold"].toInt(), 9000);
        QCOMPARE(o["settings"]["sleep-mode"].toString(), QStringLiteral("timer"));
        QCOMPARE(o["current"].toInt(), 120);
        QCOMPARE(o["calibration"]["coef"].toInt(), 1000);
        QCOMPARE(o["states"]["usb"].toBool(), true);
        QCOMPARE(o["module"]["serial"].toString(), QStringLiteral("000001"));
        r = rig.run({"status"});
        QVERIFY(r.out.contains(QStringLiteral("Адрес Modbus: 5\n")));
        QVERIFY(r.out.contains(QStringLiteral("Ток: 120 мА\n")));
        QCOMPARE(rig.commands(0), std::vector<int>({CmdStatus, CmdStatus}));
    }

    void getPrintsTheModuleAsAProfile() {
        Rig rig(QStringLiteral("address=42"));
        const Result r = rig.run({"get"});
        QCOMPARE(r.code, 0);
        const SettingsValues v = parseProfile(r.out.toUtf8(), QStringLiteral("-"));
        QCOMPARE(v.get(SettingsField::Address), std::optional<int64_t>(42));
        QVERIFY(!v.hasAny(FieldGroup::Outputs));
        QVERIFY(parseProfile(rig.run({"get", "--outputs"}).out.toUtf8(), QStringLiteral("-"))
                    .hasAny(FieldGroup::Outputs));
    }

    // The settings block goes out once, built from the module's with the changes over it; flags
    // and outputs as their own commands; everything read back.
    void setSendsOneBlockAndVerifies() {
        Rig rig(QStringLiteral("speed=57600,threshold=12345"));
        const Result r = rig.run({"set", "address=7", "sleep=00:10:05", "wake-24v=on", "relay=on"});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("проверены")));
        QCOMPARE(rig.commands(0), std::vector<int>({CmdStatus, CmdSettings, CmdWake24V, CmdRelay}));
        const auto block =
            TSettingsBlock::fromBytes(rig.modules[0]->writtenReports()[1].data() + 2);
        QCOMPARE(block.BaudRate, 57600);
        QCOMPARE(block.VoltageThreshold, 12345);
        QCOMPARE(block.ModbusAddress, uint8_t(7));
        QCOMPARE(block.SleepSeconds, uint8_t(5));
        QCOMPARE(block.RunMinutes, uint8_t(30));
        const TStatusReport s = rig.modules[0]->status();
        QCOMPARE(s.Wake24V, uint8_t(1));
        QCOMPARE(s.RelayState, uint8_t(1));
    }

    void setRefusesBeforeSending_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no settings") << QStringList{"set"};
        QTest::newRow("unknown key") << QStringList{"set", "addres=5"};
        QTest::newRow("no value") << QStringList{"set", "address"};
        QTest::newRow("address 128") << QStringList{"set", "relay=on", "address=128"};
        QTest::newRow("minutes 60") << QStringList{"set", "run=00:60:00"};
        QTest::newRow("twice") << QStringList{"set", "lamp=on", "lamp=off"};
        QTest::newRow("unknown option") << QStringList{"set", "--fast", "lamp=on"};
    }

    void setRefusesBeforeSending() {
        QFETCH(QStringList, args);
        Rig rig(QStringLiteral("serial=A"));
        const Result r = rig.run(args);
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.startsWith(QStringLiteral("korlctl: ")));
        QVERIFY(rig.modules[0]->writtenReports().empty());
    }

    void readBackMismatchNamesFieldAndValues() {
        Rig rig(QStringLiteral("address=3,ignore=33"));
        Result r = rig.run({"set", "address=8"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.out.contains(QStringLiteral("settings.address: отправлено 8, прочитано 3")),
                 qPrintable(r.out));
        r = rig.run({"set", "--json", "address=8"});
        const QJsonObject o = json(r.out).object();
        QCOMPARE(o["result"].toString(), QStringLiteral("different"));
        QCOMPARE(o["differences"][0]["field"].toString(), QStringLiteral("settings.address"));
        QCOMPARE(o["differences"][0]["read"].toString(), QStringLiteral("3"));
    }

    void choosingAModule_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("serial"); // the module that answered
        QTest::newRow("two without -m") << QStringList{"status"} << 2 << QString();
        QTest::newRow("by serial") << QStringList{"status", "-m", "B2"} << 0 << "B2";
        QTest::newRow("by path") << QStringList{"status", "--module=sim/x1"} << 0 << "B1";
        QTest::newRow("by number") << QStringList{"-m", "2", "status"} << 0 << "B2";
        QTest::newRow("no such") << QStringList{"status", "-m", "3"} << 3 << QString();
    }

    void choosingAModule() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, serial);
        Rig rig(QStringLiteral("serial=B1,path=sim/x1;serial=B2"));
        const Result r = rig.run(args + QStringList{"--json"});
        QCOMPARE(r.code, code);
        if (code == 0)
            QCOMPARE(json(r.out)["module"]["serial"].toString(), serial);
        else
            QVERIFY(r.err.contains(QStringLiteral("B1 (sim/x1)")) && r.err.contains("B2"));
    }

    void limitsAndLock_data() {
        QTest::addColumn<QString>("modules");
        QTest::addColumn<bool>("held");
        QTest::addColumn<int>("code");
        QTest::newRow("silent") << "silent" << false << 5;
        QTest::newRow("in use") << "serial=C" << true << 4;
    }

    void limitsAndLock() {
        QFETCH(QString, modules);
        QFETCH(bool, held);
        QFETCH(int, code);
        Rig rig(modules);
        const auto lock = held ? rig.hold(0) : nullptr;
        const Result r = rig.run({"set", "lamp=on"});
        QCOMPARE(r.code, code);
        QVERIFY(!r.err.isEmpty());
        if (held)
            QVERIFY(rig.modules[0]->writtenReports().empty());
    }

    void profileSaveDiffApply() {
        QTemporaryDir dir;
        Rig rig(QStringLiteral("serial=D1,address=4;serial=D2,address=9"));
        const QString saved = dir.filePath(QStringLiteral("d1.json"));
        QCOMPARE(rig.run({"profile", "save", saved, "-m", "D1"}).code, 0);
        Result r = rig.run({"profile", "diff", saved, "-m", "D2"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.out.contains(QStringLiteral("settings.address: в профиле 4, в модуле 9")),
                 qPrintable(r.out));
        QCOMPARE(rig.run({"profile", "diff", saved, "-m", "D1"}).code, 0);

        const QString profile = writeFile(dir, QStringLiteral("line.json"), Profile);
        const QString report = dir.filePath(QStringLiteral("record.csv"));
        r = rig.run({"profile", "apply", profile, "--all", "--report", report});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("D2")) &&
                r.out.contains(QStringLiteral("проверено")));
        for (const auto& module : rig.modules) {
            QCOMPARE(module->status().ModbusAddress, uint8_t(9));
            QCOMPARE(module->status().WakeLamp, uint8_t(1));
        }
        QFile csv(report);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n"));
        QCOMPARE(lines[0],
                 QStringLiteral("date,time,profile,serial,path,result,differences,message"));
        QVERIFY(lines[1].contains(QStringLiteral(",line.json,D1,sim/hidraw0,verified,")));
        QVERIFY(lines[2].contains(QStringLiteral(",line.json,D2,sim/hidraw1,verified,")));
    }

    // One module unplugged halfway, one held by another program, one that ignores the settings:
    // each is reported, the others are set up.
    void batchReportsEachModule() {
        QTemporaryDir dir;
        Rig rig(QStringLiteral(
            "serial=E1;serial=E2,unplug-after=3;serial=E3;serial=E4,ignore=33,address=2"));
        const auto held = rig.hold(2);
        const QString profile = writeFile(dir, QStringLiteral("line.json"), Profile);
        const QString report = dir.filePath(QStringLiteral("record.json"));
        const Result r = rig.run({"profile", "apply", profile, "--all", "--report", report});
        QCOMPARE(r.code, 5);
        QFile file(report);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(record["profile"].toString(), QStringLiteral("line.json"));
        const QJsonArray rows = record["modules"].toArray();
        QCOMPARE(rows[0]["result"].toString(), QStringLiteral("verified"));
        QCOMPARE(rows[1]["result"].toString(), QStringLiteral("unplugged"));
        QCOMPARE(rows[2]["result"].toString(), QStringLiteral("in-use"));
        QCOMPARE(rows[3]["result"].toString(), QStringLiteral("different"));
        QCOMPARE(rows[3]["differences"][0]["field"].toString(), QStringLiteral("settings.speed"));
        QCOMPARE(rig.modules[0]->status().ModbusAddress, uint8_t(9));
        QVERIFY(rig.modules[2]->writtenReports().empty());
    }

    void applyRefusesBeforeSending_data() {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("message");
        QTest::newRow("bad profile")
            << QByteArray(Profile).replace("\"address\": 9", "\"address\": 200") << QString()
            << QStringLiteral("ключ «settings.address»: 200 больше 127");
        QTest::newRow("report type")
            << QByteArray(Profile) << "record.txt" << QStringLiteral(".csv или .json");
        QTest::newRow("report folder")
            << QByteArray(Profile) << "none/record.csv" << QStringLiteral("отчёт");
    }

    void applyRefusesBeforeSending() {
        QFETCH(QByteArray, profile);
        QFETCH(QString, report);
        QFETCH(QString, message);
        QTemporaryDir dir;
        Rig rig(QStringLiteral("serial=F1;serial=F2"));
        QStringList args = {"profile", "apply", writeFile(dir, "p.json", profile), "--all"};
        if (!report.isEmpty())
            args << "--report" << dir.filePath(report);
        const Result r = rig.run(args);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        for (const auto& module : rig.modules)
            QVERIFY(module->writtenReports().empty());
    }

    void calibrate_data() {
        QTest::addColumn<QString>("modules");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("coef"); // the module's afterwards
        QTest::addColumn<QString>("text");
        QTest::newRow("reference")
            << "load=900" << QStringList{"calibrate", "reference", "1000"} << 0 << 1111
            << QStringLiteral("Коэффициент 1000 -> 1111 (эталон 1000 мА, измерено 900 мА)");
        QTest::newRow("reference, no current")
            << "load=0" << QStringList{"calibrate", "reference", "1000"} << 2 << 1000
            << QStringLiteral("Floating point division by zero.");
        QTest::newRow("reference beyond 16 bits")
            << "load=10" << QStringList{"calibrate", "reference", "1000"} << 2 << 1000
            << QStringLiteral("Рассчитанный коэффициент 100000 вне диапазона 0..65535.");
        QTest::newRow("reference not a number")
            << "" << QStringList{"calibrate", "reference", "1,5"} << 2 << 1000
            << QStringLiteral("'1,5' is not a valid floating point value.");
        QTest::newRow("coef") << "" << QStringList{"calibrate", "coef", "1234"} << 0 << 1234
                              << QStringLiteral("проверены");
        QTest::newRow("coef too big") << "" << QStringList{"calibrate", "coef", "70000"} << 2
                                      << 1000 << QStringLiteral("70000 вне диапазона");
        QTest::newRow("shunt") << "" << QStringList{"calibrate", "shunt", "--resistance", "0.002"}
                               << 0 << 1000 << QStringLiteral("проверены");
        QTest::newRow("shunt overflow")
            << "" << QStringList{"calibrate", "shunt", "--current-max", "1e39"} << 2 << 1000
            << QStringLiteral("Floating point overflow.");
        QTest::newRow("not written back")
            << "ignore=99" << QStringList{"calibrate", "coef", "7"} << 1 << 1000
            << QStringLiteral("calibration.coef: отправлено 7, прочитано 1000");
    }

    void calibrate() {
        QFETCH(QString, modules);
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(int, coef);
        QFETCH(QString, text);
        Rig rig(modules.isEmpty() ? QStringLiteral("serial=G") : modules);
        const Result r = rig.run(args);
        QCOMPARE(r.code, code);
        QVERIFY2((r.out + r.err).contains(text), qPrintable(r.out + r.err));
        const TStatusReport s = rig.modules[0]->status();
        QCOMPARE(int(s.CurrentCoef), coef);
        QCOMPARE(s.ShuntCurrentMax, 75.0f); // the module's own unless given
        if (args.contains("--resistance") && code == 0)
            QCOMPARE(s.ShuntResistance, 0.002f);
    }

    void helpAndVersion() {
        Rig rig{QString()};
        Result r = rig.run({"--help"});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("4  модуль занят другой программой")));
        QVERIFY(rig.run({"profile", "--help"}).out.contains("\"format\": \"korl-profile\""));
        QVERIFY(rig.run({"--version"}).out.startsWith("korlctl "));
        QCOMPARE(rig.run({"frobnicate"}).code, 2);
        QCOMPARE(rig.run({}).code, 2);
    }
};

QTEST_GUILESS_MAIN(TestKorlctl)
#include "tst_korlctl.moc"
