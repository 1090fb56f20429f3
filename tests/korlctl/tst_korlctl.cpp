// korlctl in-process over simulated modules: each command's main path, what goes on the wire,
// read-back, refusals before anything is sent, module choice, the lock and the limits.
#include "BatchReport.h"
#include "Commands.h"
#include "ExitCode.h"
#include "InProcessRun.h"
#include "PayloadBlocks.h"
#include "Profile.h"
#include "ShortestFloat.h"
#include "SimModules.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <functional>
#include <pwd.h>
#include <sys/resource.h>
#include <thread>

using namespace std::chrono_literals;
using namespace korlctl;

// QFETCH takes its values out of QVariant, which can hold this type only once it is declared;
// interruptedBatch uses it for the command codes it expects.
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// The fixture of this suite: simulated modules on a backend, with a ledger and a device root in
// temporary folders. Successive run() calls on one rig work on the same modules and the same
// ledger, so a later command sees what an earlier one changed. Tests look past korlctl through
// `modules`, at the reports a module was sent and the state it ended in.
struct Rig {
    QTemporaryDir ledgerDir; // the ledger rows of this rig's commands
    // Copied into the context by run(), so it has to be set before the call. It lets a test change
    // conditions between the work on the modules and the writing of the ledger.
    std::function<void()> beforeLedgerWrite;
    SimulatedBackend backend;
    std::vector<std::shared_ptr<ModuleSimulator>> modules;
    // Atomic because helper threads set it while the main thread is inside run(). Nothing clears
    // it, so a later run on the same rig would start already interrupted.
    std::atomic<bool> stop{false}; // what Ctrl+C or SIGTERM sets
    // Read at each run(), so a test may change it after construction: 3000 ms where answers take a
    // second, 50 ms where --timeout has to be seen to override it.
    std::chrono::milliseconds answerLimit{300};
    QTemporaryDir
        noDevices; // an empty root: list's note on unopenable modules stays out of the way

    // Modules are plugged in the order of the description, which makes index 0 its first entry. An
    // empty description gives a rig with no modules attached.
    explicit Rig(const QString& description) {
        backend.setNotifications(false);
        modules = plugSimModules(backend, description);
    }

    Result run(const QStringList& args) {
        // The variable belongs to the whole process and other rigs set it too, so it is pointed at
        // this rig's ledger before each run.
        qputenv("KORL_LEDGER", ledgerDir.filePath(QStringLiteral("ledger.sqlite")).toUtf8());
        // The callback captures the rig by reference and puts short limits and no calibration
        // pause into the context, so that cases which end in a timeout stay quick.
        return runCaptured(backend, args, [&](KorlctlContext& context) {
            context.accessRoot = noDevices.path();
            context.link.answerLimit = answerLimit;
            context.link.writeLimit = 300ms;
            context.readBack.limit = 300ms;
            context.calibrationPause = 0ms;
            context.interrupted = &stop;
            context.beforeLedgerWrite = beforeLedgerWrite;
        });
    }

    // Another program's lock on module `index`: another lock object in the same scope.
    std::unique_ptr<ModuleLock> hold(size_t index) {
        // The status is not examined. The caller has to keep the returned pointer for as long as
        // the module is meant to look busy.
        ModuleLock::Status status;
        return holdModule(backend, modules[index], &status);
    }

    // Command codes of the reports module `index` was sent.
    std::vector<int> commands(size_t index) const {
        // Codes come in the order the reports were written, and the status request counts like any
        // other. Byte 1 of a report is its command code; the payload starts at byte 2.
        std::vector<int> codes;
        for (const auto& report : modules[index]->writtenReports())
            codes.push_back(report.at(1));
        return codes;
    }
};

// Text that is not JSON gives a null document, so the look-ups after it yield undefined values and
// the comparisons fail with a readable message.
QJsonDocument json(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8());
}

// The value at "a.0.b" (array indices as numbers); undefined where there is none.
QJsonValue at(QJsonValue value, const QString& path) {
    // Takes one step per part: "modules.0.path" is a key, then element 0, then a key. A value of
    // the wrong type converts to an empty array or object, so a path that leads nowhere ends as
    // undefined instead of failing here. A part made of digits is taken as an index, also where
    // the value is an object.
    for (const QString& part : path.split(QLatin1Char('.'))) {
        bool isIndex = false;
        const int index = part.toInt(&isIndex);
        value = isIndex ? value.toArray().at(index) : value.toObject().value(part);
    }
    return value;
}

// These names are the right-hand side of the "path=type" entries in jsonSchema_data.
QString typeOf(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Double:
        return QStringLiteral("number");
    case QJsonValue::String:
        return QStringLiteral("string");
    case QJsonValue::Bool:
        return QStringLiteral("bool");
    case QJsonValue::Array:
        return QStringLiteral("array");
    case QJsonValue::Object:
        return QStringLiteral("object");
    case QJsonValue::Null:
        return QStringLiteral("null");
    // Undefined lands here. No entry of the schema expects "none", so a missing key fails whatever
    // type was asked for.
    default:
        return QStringLiteral("none");
    }
}

// Every key anywhere in `value` that is not camelCase.
QStringList badKeys(const QJsonValue& value) {
    // Digits and capitals are allowed after the first letter, so "out24v" and "exitCode" pass,
    // while "in-use", "exit_code" and "Serial" do not.
    static const QRegularExpression camel(QStringLiteral("^[a-z][A-Za-z0-9]*$"));
    QStringList bad;
    if (value.isArray())
        for (const QJsonValue& item : value.toArray())
            bad += badKeys(item);
    // An array or a scalar converts to an empty object, so the loop below does nothing for it and
    // the recursion ends there.
    const QJsonObject o = value.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!camel.match(it.key()).hasMatch())
            bad << it.key();
        bad += badKeys(it.value());
    }
    return bad;
}

// Only writes of calibration count. A reference calibration has to read the module's current
// first, so a refused one may still have sent a status request.
bool sentCalibration(const std::vector<int>& commands) {
    return std::any_of(commands.begin(), commands.end(),
                       [](int c) { return c == CmdWriteCoef || c == CmdWriteShunt; });
}

// A file of that name is replaced, and a subfolder in the name has to exist already. The path is
// returned so that the call can stand directly in an argument list.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
    return path;
}

} // namespace

// Each test builds rigs of its own, so modules, ledgers and locks do not carry over from one to
// the next. A slot ending in _data fills the table whose columns the slot of the same name
// fetches, once per row. The usual checks are the exit code, the stream the text went to, and what
// the module was sent, because a refusal has to happen before the first report.
class TestKorlctl : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test. decimalSeparatorsUnderEveryLocale changes this default and
    // puts it back.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void listShowsEveryModuleAndWhoHoldsIt() {
        // "strings" sets the serial as well and comes last in its entry, so the second module's
        // serial is the text with the ESC in it, not A2.
        Rig rig(QStringLiteral("serial=A1;serial=A2,strings=evil\\e[31m"));
        const auto held = rig.hold(0);
        Result r = rig.run({"list"});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("занят другой программой")));
        QVERIFY(r.out.contains(QStringLiteral("свободен")));
        // A module names itself, so its text may hold terminal control characters. The ESC has to
        // come out as U+FFFD, after which "[31m" is plain text and not a colour change.
        QVERIFY2(!r.out.contains(QChar(0x1B)) && r.out.contains(QStringLiteral("evil\uFFFD[31m")),
                 qPrintable(r.out));
        r = rig.run({"list", "--json"});
        const QJsonArray list = json(r.out).array();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0]["serial"].toString(), QStringLiteral("A1"));
        QCOMPARE(list[0]["inUse"].toBool(), true);
        QCOMPARE(list[1]["number"].toInt(), 2);
        // The module is known to be in use from its lock alone; the root has no proc folder yet,
        // so there is no process to name.
        QCOMPARE(list[0]["heldBy"].toArray().size(), 0);

        // Where the system tells who has the module's node open, the holder is named.
        const QString process = rig.noDevices.filePath(QStringLiteral("proc/4321"));
        QVERIFY(QDir().mkpath(process + QStringLiteral("/fd")));
        // Fifteen characters, which is as much of a program's name as Linux keeps in comm, so the
        // holder is expected under this cut name.
        writeFile(rig.noDevices, QStringLiteral("proc/4321/comm"), "korl-configurat\n");
        // User 0 exists on the machines the suite runs on; the expected name is looked up with
        // getpwuid below instead of being written out as "root".
        writeFile(rig.noDevices, QStringLiteral("proc/4321/status"), "Uid:\t0\t0\t0\t0\n");
        // An open file appears in /proc as a link named by its descriptor. Pointing descriptor 3
        // at the first module's path makes process 4321 its holder.
        QVERIFY(QFile::link(QString::fromStdString(rig.backend.pathOf(rig.modules[0])),
                            process + QStringLiteral("/fd/3")));
        r = rig.run({"list"});
        QVERIFY2(r.out.contains(QStringLiteral("занят другой программой: korl-configurat (PID "
                                               "4321, пользователь %1)")
                                    .arg(QString::fromLocal8Bit(getpwuid(0)->pw_name))),
                 qPrintable(r.out));
        const QJsonArray heldBy = json(rig.run({"list", "--json"}).out)[0]["heldBy"].toArray();
        QCOMPARE(heldBy.size(), 1);
        QCOMPARE(heldBy[0]["pid"].toInt(), 4321);
        QCOMPARE(heldBy[0]["program"].toString(), QStringLiteral("korl-configurat"));
        // In plain text, too, having no module to list ends with 3.
        QCOMPARE(Rig(QString()).run({"list"}).code, 3);
        // None attached: still a list for a script, and the code and error say so.
        r = Rig(QString()).run({"list", "--json"});
        QCOMPARE(r.code, 3);
        // An empty array rather than no output, so that a script can parse the result without a
        // special case.
        QCOMPARE(r.out, QStringLiteral("[]\n"));
        QCOMPARE(json(r.err).object()["exitCode"].toInt(), 3);
    }

    // Every --json error names what happened by a stable identifier beside its code and message,
    // so that a script branches without reading the Russian text.
    void jsonErrorsNameWhatHappened_data() {
        // Each row pairs a situation with the identifier and the exit code it must give. Several
        // identifiers share a code, for example "ambiguous" and "bad-input" with 2, or "no-answer"
        // and "unplugged" with 5, which is why a script needs both.
        QTest::addColumn<QString>("modules");
        QTest::addColumn<bool>("held");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("code");
        const QStringList status{"status", "--json"};
        // An empty description attaches no module at all.
        QTest::newRow("none attached") << QString() << false << status << "no-module" << 3;
        QTest::newRow("two, none named")
            << QStringLiteral("serial=A1;serial=A2") << false << status << "ambiguous" << 2;
        QTest::newRow("held") << QStringLiteral("serial=A1") << true << status << "in-use" << 4;
        QTest::newRow("silent") << QStringLiteral("serial=A1,silent") << false << status
                                << "no-answer" << 5;
        QTest::newRow("no access")
            << QStringLiteral("serial=A1,no-access") << false << status << "no-access" << 6;
        QTest::newRow("unknown key")
            << QStringLiteral("serial=A1") << false << QStringList{"set", "--json", "nosuch=1"}
            << "bad-input" << 2;
        // The one write the module takes is the status request that set begins with. It is gone
        // when the settings block follows, so the result is "unplugged" and not "no-answer".
        QTest::newRow("unplugged mid-change")
            << QStringLiteral("serial=A1,unplug-after=1") << false
            << QStringList{"set", "--json", "address=7"} << "unplugged" << 5;
        // The folder does not exist, so the ledger cannot be opened there. The command line itself
        // is well formed.
        QTest::newRow("no ledger") << QStringLiteral("serial=A1") << false
                                   << QStringList{"set", "--json", "address=7", "--ledger",
                                                  "/nonexistent/folder/ledger.sqlite"}
                                   << "ledger-unavailable" << 2;
    }

    void jsonErrorsNameWhatHappened() {
        QFETCH(QString, modules);
        QFETCH(bool, held);
        QFETCH(QStringList, args);
        QFETCH(QString, id);
        QFETCH(int, code);
        Rig rig(modules);
        // Declared outside the condition so that the lock is still held while the command runs.
        std::unique_ptr<ModuleLock> lock;
        if (held)
            lock = rig.hold(0);
        const Result r = rig.run(args);
        QCOMPARE(r.code, code);
        // Only the first line of the error stream is taken as the JSON object.
        const QJsonObject error = json(r.err.split(QLatin1Char('\n')).first()).object();
        QCOMPARE(error["error"].toString(), id);
        QCOMPARE(error["exitCode"].toInt(), code);
        QVERIFY2(!error["message"].toString().isEmpty(), qPrintable(r.err));
        // The identifier printed has to be one that opErrorFromId can turn back into an error, so
        // the two directions cannot drift apart.
        QCOMPARE(opErrorFromId(id).has_value(), true);
    }

    void statusDecodesTheReport() {
        // Values not given here are the simulator's own: coefficient 1000, sleep mode "timer" and,
        // as no serial is named, the default serial 000001.
        Rig rig(QStringLiteral("address=5,threshold=9000,load=120"));
        Result r = rig.run({"status", "--json"});
        QCOMPARE(r.code, 0);
        const QJsonObject o = json(r.out).object();
        QCOMPARE(o["settings"]["address"].toInt(), 5);
        QCOMPARE(o["settings"]["threshold"].toInt(), 9000);
        QCOMPARE(o["settings"]["sleepMode"].toString(), QStringLiteral("timer"));
        QCOMPARE(o["current"].toInt(), 120);
        QCOMPARE(o["calibration"]["coef"].toInt(), 1000);
        QCOMPARE(o["states"]["usb"].toBool(), true);
        QCOMPARE(o["serial"].toString(), QStringLiteral("000001"));
        r = rig.run({"status"});
        QVERIFY(r.out.contains(QStringLiteral("Адрес Modbus: 5\n")));
        QVERIFY(r.out.contains(QStringLiteral("Ток: 120 мА\n")));
        // Two status commands were run, and each sent a single status request and nothing else.
        QCOMPARE(rig.commands(0), std::vector<int>({CmdStatus, CmdStatus}));
    }

    void getPrintsTheModuleAsAProfile() {
        Rig rig(QStringLiteral("address=42"));
        const Result r = rig.run({"get"});
        QCOMPARE(r.code, 0);
        // The printed text goes back through the parser that reads profile files, so the whole of
        // standard output has to be a valid profile.
        const SettingsValues v = parseProfile(r.out.toUtf8(), QStringLiteral("-"));
        QCOMPARE(v.get(SettingsField::Address), std::optional<int64_t>(42));
        // The state of the outputs is left out unless --outputs asks for it, as the next check
        // does.
        QVERIFY(!v.hasAny(FieldGroup::Outputs));
        QVERIFY(parseProfile(rig.run({"get", "--outputs"}).out.toUtf8(), QStringLiteral("-"))
                    .hasAny(FieldGroup::Outputs));
    }

    // The settings block goes out once, built from the module's with the changes over it; flags
    // and outputs as their own commands; everything read back.
    void setSendsOneBlockAndVerifies() {
        // Speed and threshold are set on the module and not named in the command. Finding them in
        // the block below proves that it was built from what the module reported, not from
        // defaults.
        Rig rig(QStringLiteral("speed=57600,threshold=12345"));
        const Result r = rig.run({"set", "address=7", "sleep=00:10:05", "wake-24v=on", "relay=on"});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("проверены")));
        // Address and sleep share the one settings block, while the wake flag and the relay each
        // take a command of their own. No further status request appears, so the read-back costs
        // none.
        QCOMPARE(rig.commands(0), std::vector<int>({CmdStatus, CmdSettings, CmdWake24V, CmdRelay}));
        // Report 0 is the status request and report 1 the settings block; its payload begins after
        // the first two bytes, the second of which is the command code.
        const auto block =
            TSettingsBlock::fromBytes(rig.modules[0]->writtenReports()[1].data() + 2);
        QCOMPARE(block.BaudRate, 57600);
        QCOMPARE(block.VoltageThreshold, 12345);
        QCOMPARE(block.ModbusAddress, uint8_t(7));
        // The last part of sleep=00:10:05.
        QCOMPARE(block.SleepSeconds, uint8_t(5));
        // The run time was not named in the command, so the simulator's own 30 minutes have to
        // survive in the block.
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
        // The first setting is valid. It must not be sent either, because all of them are checked
        // before the first report.
        QTest::newRow("address 128") << QStringList{"set", "relay=on", "address=128"};
        // Minutes go up to 59; 60 is refused and not carried over into the hours.
        QTest::newRow("minutes 60") << QStringList{"set", "run=00:60:00"};
        // The same key twice is an error, even though the last value could have been taken.
        QTest::newRow("twice") << QStringList{"set", "lamp=on", "lamp=off"};
        QTest::newRow("unknown option") << QStringList{"set", "--fast", "lamp=on"};
    }

    void setRefusesBeforeSending() {
        QFETCH(QStringList, args);
        Rig rig(QStringLiteral("serial=A"));
        const Result r = rig.run(args);
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.startsWith(QStringLiteral("korlctl: ")));
        // Not even a status request may have gone out: these mistakes show in the command line
        // alone.
        QVERIFY(rig.modules[0]->writtenReports().empty());
    }

    // A command word or `set` key one slip away from a known one is named in the refusal, as git
    // does; a word far from every one gets no guess, and nothing is sent either way.
    void mistypedWordsGetASuggestion_data() {
        QTest::addColumn<QStringList>("args");
        // Kept in Russian quotation marks, as the message prints it.
        QTest::addColumn<QString>("suggested"); // empty: no suggestion
        QTest::newRow("swapped letters") << QStringList{"stauts"} << "«status»";
        QTest::newRow("letter case") << QStringList{"STATUS"} << "«status»";
        QTest::newRow("a letter short") << QStringList{"profil", "apply", "x.json"} << "«profile»";
        // The suggestion names the whole command, with its group, and not just the corrected word.
        QTest::newRow("subcommand")
            << QStringList{"profile", "aply", "x.json"} << "«profile apply»";
        QTest::newRow("subcommand of calibrate")
            << QStringList{"calibrate", "cof", "5"} << "«calibrate coef»";
        // One letter away from both, so both are offered and neither is preferred.
        QTest::newRow("two as close") << QStringList{"het"} << "«get» или «set»";
        QTest::newRow("far from all") << QStringList{"frobnicate"} << "";
        QTest::newRow("set key") << QStringList{"set", "adress=5"} << "«address»";
        QTest::newRow("set key, a letter short")
            << QStringList{"set", "lamp=on", "wake-rs32=on"} << "«wake-rs232»";
        QTest::newRow("set key, letter case") << QStringList{"set", "Lamp=on"} << "«lamp»";
        QTest::newRow("set key without =") << QStringList{"set", "adress"} << "«address»";
        // The key is spelled correctly and only its value is missing, so a guess about spelling
        // would mislead.
        QTest::newRow("known set key without a value") << QStringList{"set", "address"} << "";
        QTest::newRow("set key far from all") << QStringList{"set", "colour=red"} << "";
    }

    void mistypedWordsGetASuggestion() {
        QFETCH(QStringList, args);
        QFETCH(QString, suggested);
        Rig rig(QStringLiteral("serial=A"));
        const Result r = rig.run(args);
        QCOMPARE(r.code, 2);
        // The word for "perhaps" introduces a suggestion, so its absence shows that none was made.
        if (suggested.isEmpty())
            QVERIFY2(!r.err.contains(QStringLiteral("возможно")), qPrintable(r.err));
        else
            QVERIFY2(r.err.contains(QStringLiteral("; возможно, имелось в виду ") + suggested +
                                    QLatin1Char('?')),
                     qPrintable(r.err));
        QVERIFY(rig.modules[0]->writtenReports().empty());
    }

    void readBackMismatchNamesFieldAndValues() {
        // The module answers command 33 without carrying it out. It therefore looks healthy on the
        // wire, and only comparing the values shows that the address stayed at 3.
        Rig rig(QStringLiteral("address=3,ignore=33"));
        Result r = rig.run({"set", "address=8"});
        // A mismatch ends with 1, apart from the 5 of a module that gave no answer.
        QCOMPARE(r.code, 1);
        QVERIFY2(r.out.contains(QStringLiteral("settings.address: отправлено 8, прочитано 3")),
                 qPrintable(r.out));
        // The first attempt changed nothing, so the same command meets the same module state and
        // now reports it as JSON.
        r = rig.run({"set", "--json", "address=8"});
        const QJsonObject o = json(r.out).object();
        QCOMPARE(o["result"].toString(), QStringLiteral("different"));
        QCOMPARE(o["differences"][0]["field"].toString(), QStringLiteral("settings.address"));
        QCOMPARE(o["differences"][0]["actual"].toInt(), 3);
    }

    void choosingAModule_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("serial"); // the module that answered
        QTest::newRow("two without -m") << QStringList{"status"} << 2 << QString();
        QTest::newRow("by serial") << QStringList{"status", "-m", "B2"} << 0 << "B2";
        QTest::newRow("by path") << QStringList{"status", "--module=sim/x1"} << 0 << "B1";
        // The option may also stand before the command. Numbers count from 1, so 2 is the second
        // module.
        QTest::newRow("by number") << QStringList{"-m", "2", "status"} << 0 << "B2";
        QTest::newRow("no such") << QStringList{"status", "-m", "3"} << 3 << QString();
    }

    void choosingAModule() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, serial);
        // B1 has a path of its own to be chosen by; B2 keeps the one the backend gives it.
        Rig rig(QStringLiteral("serial=B1,path=sim/x1;serial=B2"));
        const Result r = rig.run(args + QStringList{"--json"});
        QCOMPARE(r.code, code);
        // When no single module is chosen, the error lists the attached ones, so that the user can
        // pick from them.
        if (code == 0)
            QCOMPARE(json(r.out)["serial"].toString(), serial);
        else
            QVERIFY(r.err.contains(QStringLiteral("B1 (sim/x1)")) && r.err.contains("B2"));
    }

    void limitsAndLock_data() {
        QTest::addColumn<QString>("modules");
        QTest::addColumn<bool>("held");
        QTest::addColumn<int>("code");
        // No serial is given, so this module has the default one. It is sent the request and never
        // answers.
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
        // Checked only for the held module: the silent one had to be sent something before its
        // silence could be noticed.
        if (held)
            QVERIFY(rig.modules[0]->writtenReports().empty());
    }

    void profileSaveDiffApply() {
        QTemporaryDir dir;
        Rig rig(QStringLiteral("serial=D1,address=4;serial=D2,address=9"));
        // The file receives D1's settings with address 4; D2 differs from it by address 9.
        const QString saved = dir.filePath(QStringLiteral("d1.json"));
        QCOMPARE(rig.run({"profile", "save", saved, "-m", "D1"}).code, 0);
        Result r = rig.run({"profile", "diff", saved, "-m", "D2"});
        // As with the diff tool, 1 means that differences were found, not that the command failed.
        QCOMPARE(r.code, 1);
        QVERIFY2(r.out.contains(QStringLiteral("settings.address: в профиле 4, в модуле 9")),
                 qPrintable(r.out));
        // Compared with the module it was saved from, the same file shows no difference and gives
        // 0.
        QCOMPARE(rig.run({"profile", "diff", saved, "-m", "D1"}).code, 0);

        const QString profile = writeFile(dir, QStringLiteral("line.json"), Profile);
        const QString report = dir.filePath(QStringLiteral("record.csv"));
        r = rig.run({"profile", "apply", profile, "--all", "--report", report});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("D2")) &&
                r.out.contains(QStringLiteral("проверено")));
        // Both modules have to end with the address 9 and the lamp flag of the profile, whichever
        // values they started with.
        for (const auto& module : rig.modules) {
            QCOMPARE(module->status().ModbusAddress, uint8_t(9));
            QCOMPARE(module->status().WakeLamp, uint8_t(1));
        }
        QFile csv(report);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QByteArray bytes = csv.readAll();
        // The byte order mark by which spreadsheets recognise UTF-8. Its three bytes are skipped
        // before the text is split into lines.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
        QCOMPARE(lines[0],
                 QStringLiteral("date,time,profile,serial,path,result,differences,message"));
        // Rows follow the order of the modules. No path was described, so these are the paths the
        // backend gave, counted from 0.
        QVERIFY(lines[1].contains(QStringLiteral(",line.json,D1,sim/hidraw0,verified,")));
        QVERIFY(lines[2].contains(QStringLiteral(",line.json,D2,sim/hidraw1,verified,")));
    }

    // One module unplugged halfway, one held by another program, one that ignores the settings:
    // each is reported, the others are set up.
    void batchReportsEachModule() {
        QTemporaryDir dir;
        Rig rig(QStringLiteral(
            "serial=E1;serial=E2,unplug-after=3;serial=E3;serial=E4,ignore=33,address=2"));
        // E3, the third module, is busy for the whole batch.
        const auto held = rig.hold(2);
        const QString profile = writeFile(dir, QStringLiteral("line.json"), Profile);
        const QString report = dir.filePath(QStringLiteral("record.jsonl"));
        const Result r = rig.run({"profile", "apply", profile, "--all", "--report", report});
        // The four results are verified, unplugged, in use and different. The batch ends with the
        // highest of their codes, the 5 of the unplugged module.
        QCOMPARE(r.code, 5);
        QFile file(report);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // In a .jsonl record one batch is one line, so a single readLine takes all of it.
        const QJsonObject record = QJsonDocument::fromJson(file.readLine()).object();
        QCOMPARE(record["profile"].toString(), QStringLiteral("line.json"));
        const QJsonArray rows = record["modules"].toArray();
        QCOMPARE(rows[0]["result"].toString(), QStringLiteral("verified"));
        QCOMPARE(rows[1]["result"].toString(), QStringLiteral("unplugged"));
        QCOMPARE(rows[2]["result"].toString(), QStringLiteral("in-use"));
        QCOMPARE(rows[3]["result"].toString(), QStringLiteral("different"));
        // E4 ignored the settings and kept address 2 where the profile wants 9, so the address
        // differs as well; the speed is listed before it.
        QCOMPARE(rows[3]["differences"][0]["field"].toString(), QStringLiteral("settings.speed"));
        QCOMPARE(rig.modules[0]->status().ModbusAddress, uint8_t(9));
        // A module held by another program is sent nothing, not even a status request.
        QVERIFY(rig.modules[2]->writtenReports().empty());
    }

    // Modules share worker threads, each with requests out to several at once: two that never
    // answer (first and last of a worker's four) cost their neighbours one answer limit
    // together, not one each or one per request, and one that answers slowly holds nobody back
    // for long. Every other module is set up and verified.
    void slowAndSilentModulesAmongOthers() {
        QTemporaryDir dir;
        QStringList description;
        // Gives "serial=S1,silent", "serial=S2" and so on; S1 and S4 are silent, and S6 takes 40
        // ms for each answer.
        for (int i = 1; i <= 10; ++i)
            description << QStringLiteral("serial=S%1%2")
                               .arg(i)
                               .arg(i == 1 || i == 4 ? QStringLiteral(",silent")
                                    : i == 6         ? QStringLiteral(",delay-us=40000")
                                                     : QString());
        Rig rig(description.join(QLatin1Char(';')));
        QElapsedTimer clock;
        // Started just before the command, so the limit checked at the end covers the whole batch,
        // start and report included.
        clock.start();
        const Result r =
            rig.run({"profile", "apply", writeFile(dir, "p.json", Profile), "--all", "--json"});
        const qint64 ms = clock.elapsed();
        QCOMPARE(r.code, int(ExitNoAnswer));
        const QJsonArray rows = json(r.out)["modules"].toArray();
        QCOMPARE(rows.size(), 10);
        // Rows count from 0, so the silent modules S1 and S4 are rows 0 and 3. The slow S6 has to
        // be verified like the others.
        for (int i = 0; i < 10; ++i)
            QCOMPARE(rows[i]["result"].toString(),
                     i == 0 || i == 3 ? QStringLiteral("no-answer") : QStringLiteral("verified"));
        // The silent modules time out together after one answer limit (300 ms), while the slow
        // one's six answers of 40 ms go on beside them; waiting out the silent ones one after
        // the other would take two limits, on every round a second or more.
        QVERIFY2(ms < 600, qPrintable(QString::number(ms)));
    }

    void applyRefusesBeforeSending_data() {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("message");
        // The replacement takes effect only while the shared profile contains exactly this text.
        // If its spacing or its address changes, the row would test a valid profile.
        QTest::newRow("bad profile")
            << QByteArray(Profile).replace("\"address\": 9", "\"address\": 200") << QString()
            << QStringLiteral("ключ «settings.address»: 200 больше 127");
        QTest::newRow("report type")
            << QByteArray(Profile) << "record.txt" << QStringLiteral(".csv или .jsonl");
        // The folder "none" does not exist inside the temporary one, so the report could not be
        // created after the batch.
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
        // Without a report name the option is left out altogether, so the bad profile is the only
        // mistake in that row.
        if (!report.isEmpty())
            args << "--report" << dir.filePath(report);
        const Result r = rig.run(args);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // Neither module may have been contacted, since both faults can be found before any module
        // is opened.
        for (const auto& module : rig.modules)
            QVERIFY(module->writtenReports().empty());
    }

    // A profile that cannot be written whole (here: the file size limit) leaves the old one as it
    // was and says so; "-" is standard output, where the profile is all that is printed.
    void profileSaveWholeOrNothing() {
        QTemporaryDir dir;
        Rig rig(QStringLiteral("serial=K1,address=4"));
        const QString path = writeFile(dir, QStringLiteral("k1.json"), Profile);
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // By default, writing past the file size limit ends the process with this signal. While it
        // is ignored, the write fails with an error instead, which is what the command has to
        // handle.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit is lowered. The hard limit stays, so an ordinary user's process can
        // raise the soft one again. Sixty-four bytes are too few for a profile.
        small.rlim_cur = 64;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        Result r = rig.run({"profile", "save", path});
        // Limit and signal handler go back before the first check on the result, because a failing
        // QCOMPARE leaves the function and would impose the limit on the tests that follow.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("k1.json")) && !r.out.contains("записаны"),
                 qPrintable(r.out + r.err));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Byte for byte the content from before the run: a failed save neither shortens the old
        // file nor mixes it with the new one.
        QCOMPARE(file.readAll(), QByteArray(Profile));

        r = rig.run({"profile", "save", "-"});
        QCOMPARE(r.code, 0);
        // The complete output is parsed, so a status line printed beside the profile would break
        // this.
        QCOMPARE(parseProfile(r.out.toUtf8(), QStringLiteral("-")).get(SettingsField::Address),
                 std::optional<int64_t>(4));
    }

    // A module holding what no profile may hold: get and save say which field, and write nothing.
    void moduleValuesNoProfileHolds_data() {
        QTest::addColumn<QString>("modules");
        QTest::addColumn<QString>("reason");
        // The address is a byte, so the simulated module can hold 200, while a profile allows no
        // more than 127.
        QTest::newRow("address 200")
            << "address=200" << QStringLiteral("settings.address: 200 больше 127");
        QTest::newRow("speed 0") << "speed=0" << QStringLiteral("settings.speed: скорость 0");
    }

    void moduleValuesNoProfileHolds() {
        QFETCH(QString, modules);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        Rig rig(modules);
        const QString path = dir.filePath(QStringLiteral("m.json"));
        // Both commands make a profile from the module's values, one for standard output and one
        // for a file, and have to refuse with the same reason.
        for (const QStringList& args : {QStringList{"get"}, QStringList{"profile", "save", path}}) {
            const Result r = rig.run(args);
            QCOMPARE(r.code, 2);
            QVERIFY2(r.err.contains(reason), qPrintable(r.err));
            // A partial profile must not reach standard output, where a pipe might pass it on as
            // if it were complete.
            QVERIFY(r.out.isEmpty());
        }
        // The file did not exist before, so the refused save must not leave one behind, not even
        // an empty one.
        QVERIFY(!QFile::exists(path));
    }

    // Each batch is added to the record; nothing already there is lost.
    void recordsAppend_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("csv") << "record.csv";
        QTest::newRow("json lines") << "record.jsonl";
    }

    void recordsAppend() {
        QFETCH(QString, name);
        QTemporaryDir dir;
        Rig rig(QStringLiteral("serial=G1;serial=G2"));
        const QString profile = writeFile(dir, QStringLiteral("line.json"), Profile);
        const QString report = dir.filePath(name);
        // Two batches over two modules, which makes four CSV rows or two JSON lines.
        for (int batch = 0; batch < 2; ++batch)
            QCOMPARE(rig.run({"profile", "apply", profile, "--all", "--report", report}).code, 0);
        QFile file(report);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        if (name.endsWith(QLatin1String(".csv"))) {
            const QByteArray header =
                "\xEF\xBB\xBF"
                "date,time,profile,serial,path,result,differences,message\r\n";
            QVERIFY(bytes.startsWith(header));
            // The second batch finds the header in place and adds only its rows.
            QCOMPARE(bytes.count("date,time"), 1);
            const QList<QByteArray> lines = bytes.mid(header.size()).split('\n');
            // The text after the last line end is an empty fifth part, so a missing final line
            // break would show here too.
            QCOMPARE(lines.size(), 5); // four rows and the end of the last
            // Rows alternate G1, G2, G1, G2: even ones belong to the first module and odd ones to
            // the second. The split was made at the line feed, so each row still ends in its
            // carriage return.
            for (int i = 0; i < 4; ++i)
                QVERIFY2(lines[i].contains(i % 2 ? ",G2," : ",G1,") && lines[i].endsWith('\r'),
                         lines[i].constData());
        } else {
            const QList<QByteArray> lines = bytes.split('\n');
            // Two batches and the empty part after the last line end.
            QCOMPARE(lines.size(), 3);
            for (int i = 0; i < 2; ++i) {
                const QJsonObject batch = QJsonDocument::fromJson(lines[i]).object();
                QCOMPARE(batch["profile"].toString(), QStringLiteral("line.json"));
                QCOMPARE(batch["modules"][1]["serial"].toString(), QStringLiteral("G2"));
            }
        }
    }

    // A record that cannot be appended to, or would overwrite something else, stops the batch
    // before anything is sent and leaves the file as it was.
    void recordRefusedBeforeSending_data() {
        QTest::addColumn<QString>("profileName");
        QTest::addColumn<QString>("reportName");
        QTest::addColumn<QByteArray>("existing"); // the report file's content before the run
        QTest::addColumn<QString>("message");
        // A single JSON document cannot be extended by appending, so the message points to the
        // .jsonl type.
        QTest::newRow("a JSON document")
            << "p.json"
            << "record.json" << QByteArray("{\"a\": 1}\n") << QStringLiteral(".jsonl");
        // Rows with the record's columns would not fit under this header, so the file is refused
        // by its name.
        QTest::newRow("CSV of other columns")
            << "p.json"
            << "record.csv" << QByteArray("serial,result\r\nX,ok\r\n")
            << QStringLiteral("record.csv");
        // The name ends in .jsonl, which is a type reports may have. The refusal therefore has to
        // come from noticing that both paths are one file.
        QTest::newRow("the profile itself")
            << "p.jsonl"
            << "p.jsonl" << QByteArray(Profile) << QStringLiteral("сам файл профиля");
    }

    void recordRefusedBeforeSending() {
        QFETCH(QString, profileName);
        QFETCH(QString, reportName);
        QFETCH(QByteArray, existing);
        QFETCH(QString, message);
        QTemporaryDir dir;
        Rig rig(QStringLiteral("serial=H1"));
        const QString report = writeFile(dir, reportName, existing);
        // With equal names the profile is the report file already written, and its content is the
        // profile text. Otherwise the profile becomes a second file beside it.
        const QString profile =
            reportName == profileName ? report : writeFile(dir, profileName, Profile);
        const Result r = rig.run({"profile", "apply", profile, "--report", report});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(rig.modules[0]->writtenReports().empty());
        QFile file(report);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The refusal must not have appended to the file, shortened it or added a header to it.
        QCOMPARE(file.readAll(), existing);
    }

    // The record fails after the modules were set up (here: the file size limit): its own exit
    // code, and the message names the modules that were changed, not the one left alone.
    void recordNotWrittenNamesChangedModules() {
        QTemporaryDir dir;
        Rig rig(QStringLiteral("serial=N1;serial=N2"));
        // N2 is in use during the batch, so N1 is the only module that can be changed.
        const auto held = rig.hold(1);
        const QString profile = writeFile(dir, QStringLiteral("line.json"), Profile);
        const QString report = dir.filePath(QStringLiteral("record.jsonl"));
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // As in profileSaveWholeOrNothing, ignoring the signal turns the exceeded limit into a
        // failed write. Here the smaller limit is prepared now and put in force later, by the
        // hook.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 64;
        // Only once the modules are done: the ledger is opened and proven writable before.
        rig.beforeLedgerWrite = [&] { setrlimit(RLIMIT_FSIZE, &small); };
        const Result r = rig.run({"profile", "apply", profile, "--all", "--report", report});
        // Restored before the checks, so that a failed one does not leave the small limit to later
        // tests.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        QCOMPARE(r.code, int(ExitNotRecorded));
        QVERIFY2(r.err.contains(QStringLiteral("отчёт не записан")) &&
                     r.err.contains(QStringLiteral("изменены модули: N1")) &&
                     !r.err.contains(QStringLiteral("N2")),
                 qPrintable(r.err));
        // The change itself took effect, which is why the message has to name N1: the module is
        // set up although the report has no trace of it.
        QCOMPARE(rig.modules[0]->status().ModbusAddress, uint8_t(9));
    }

    // Ctrl+C or SIGTERM (the flag their handler sets) before or during a batch: nothing more is
    // sent, the exchange under way ends, and the table and record show each module's state.
    void interruptedBatch_data() {
        QTest::addColumn<bool>("midway");
        QTest::addColumn<std::vector<int>>("sent");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        // The flag is set before the command starts, so not even the status request goes out.
        QTest::newRow("before the batch")
            << false << std::vector<int>{} << "not-started" << QStringLiteral("не начат");
        // The block is the last command to go out; the wake flags of the profile would be next and
        // must not follow.
        QTest::newRow("after the settings block")
            << true << std::vector<int>{CmdStatus, CmdSettings} << "interrupted"
            << QStringLiteral("прерван");
    }

    void interruptedBatch() {
        QFETCH(bool, midway);
        QFETCH(std::vector<int>, sent);
        QFETCH(QString, code);
        QFETCH(QString, text);
        QTemporaryDir dir;
        // Slow answers leave time to interrupt between the block and the wake flags.
        Rig rig(QStringLiteral("serial=I1,delay-us=1000000"));
        // Above the one second an answer takes. With the rig's usual 300 ms the module would count
        // as silent before it could be interrupted.
        rig.answerLimit = 3000ms;
        const QString profile = writeFile(dir, QStringLiteral("line.json"), Profile);
        const QString report = dir.filePath(QStringLiteral("record.csv"));
        std::thread trigger;
        if (midway)
            trigger = std::thread([&] {
                // The second report is the settings block, whose answer is still a second away
                // when the flag is set. The ten seconds bound the wait, so a batch that never gets
                // so far cannot hang the suite.
                rig.modules[0]->waitForWrittenReports(2, 10s);
                rig.stop = true;
            });
        else
            rig.stop = true;
        const Result r = rig.run({"profile", "apply", profile, "--all", "--report", report});
        // The thread has to be joined before the checks: a failing one returns from the function,
        // and destroying a joinable std::thread ends the program. It exists only in the midway
        // case.
        if (trigger.joinable())
            trigger.join();
        QCOMPARE(r.code, 130);
        // The exact list, so that a command sent after the interruption fails the test as surely
        // as a missing one.
        QCOMPARE(rig.commands(0), sent);
        // The table row starts on a new line with the serial, followed by spaces up to the state.
        QVERIFY2(r.out.contains(QRegularExpression(QStringLiteral("\\nI1 +") + text)),
                 qPrintable(r.out));
        QVERIFY(r.err.contains(QStringLiteral("прервано")));
        QFile file(report);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The record uses the identifier where the table uses Russian text, and the interrupted
        // module gets a row like any other.
        QVERIFY(file.readAll().contains(",I1,sim/hidraw0," + code.toUtf8() + ","));
    }

    // Ctrl+C or SIGTERM ends every command with 130 once it has finished cleanly: --watch at
    // once, also before its first answer; a change that runs to its end all the same (log,
    // identify and the station have their own suites).
    void interruptedCommandsEndWith130_data() {
        QTest::addColumn<QString>("modules");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("afterReports"); // the flag is set once the module got these
        QTest::addColumn<QString>("out");      // a piece of standard output
        // By the third request at least one reading has been printed, and "U=" is a piece of it.
        QTest::newRow("status --watch")
            << "serial=W1" << QStringList{"status", "--watch", "10"} << 3 << "U=";
        // The only request is still waiting for its answer when the flag is set. Nothing has been
        // printed by then, so no output is asked for.
        QTest::newRow("status --watch, silent module")
            << "silent" << QStringList{"status", "--watch", "10"} << 1 << "";
        // The flag is set before the start, yet the change is made and checked to its end; only
        // the exit code tells of the interruption.
        QTest::newRow("set") << "serial=W1" << QStringList{"set", "lamp=on"} << 0 << "проверены";
        QTest::newRow("list") << "serial=W1" << QStringList{"list"} << 0 << "свободен";
        // Unlike set, applying a profile looks at the flag before it begins, so even a single
        // module is left alone.
        QTest::newRow("profile apply, one module")
            << "serial=W1" << QStringList{"profile", "apply", "PROFILE"} << 0 << "не начат";
    }

    void interruptedCommandsEndWith130() {
        QFETCH(QString, modules);
        QFETCH(QStringList, args);
        QFETCH(int, afterReports);
        QFETCH(QString, out);
        QTemporaryDir dir;
        // The table is built without a temporary folder, so it holds the word PROFILE, which is
        // replaced by the real path here.
        args.replaceInStrings(QStringLiteral("PROFILE"), writeFile(dir, "p.json", Profile));
        Rig rig(modules);
        // Waits for the module's reports instead of sleeping, so the moment of the interruption
        // depends on the command's progress and not on the speed of the machine.
        std::thread trigger([&] {
            if (afterReports > 0)
                rig.modules[0]->waitForWrittenReports(size_t(afterReports), 10s);
            rig.stop = true;
        });
        // Joining now guarantees that the flag is set before run() begins; without it the command
        // could win the race.
        if (afterReports == 0)
            trigger.join(); // set before the command starts
        const Result r = rig.run(args);
        if (trigger.joinable())
            trigger.join();
        QCOMPARE(r.code, int(ExitInterrupted));
        QVERIFY2(r.out.contains(out), qPrintable(r.out));
        QVERIFY2(!r.err.contains(QStringLiteral("ни одного")), qPrintable(r.err));
    }

    // Every --watch line carries the time it was read, as every --json time; a failed read
    // too.
    void watchJsonLines_data() {
        QTest::addColumn<QString>("modules");
        QTest::addColumn<QString>("reading"); // the key a line has besides the time
        QTest::newRow("answering") << "serial=W1"
                                   << "current";
        QTest::newRow("silent") << "silent"
                                << "error";
    }

    void watchJsonLines() {
        QFETCH(QString, modules);
        QFETCH(QString, reading);
        Rig rig(modules);
        std::thread trigger([&] {
            // A third request is sent only after the first two have ended, each with an answer or
            // a timeout. That is why at least two lines can be demanded below.
            rig.modules[0]->waitForWrittenReports(3, 10s);
            rig.stop = true;
        });
        const Result r = rig.run({"status", "--watch", "10", "--json"});
        trigger.join();
        QCOMPARE(r.code, int(ExitInterrupted));
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(lines.size() >= 2, qPrintable(r.out));
        // Each line is parsed by itself, as a script reading the stream would do it, and has to be
        // a complete object.
        for (const QString& line : lines) {
            const QJsonObject o = json(line).object();
            QVERIFY2(isJsonTime(o["time"]) && o.contains(reading) && o.contains("serial"),
                     qPrintable(line));
            // A failed read names what happened as every --json error does.
            if (o.contains("error"))
                QVERIFY2(o["error"] == "no-answer" && !o["message"].toString().isEmpty(),
                         qPrintable(line));
        }
    }

    // --watch --count N ends after N answers, with 0; a missed answer is no reading, so a silent
    // module is watched on until Ctrl+C.
    void watchEndsAfterCount_data() {
        QTest::addColumn<QString>("modules");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("lines");
        // Three answers take three requests, and the command ends by itself; the stopper only
        // watches.
        QTest::newRow("text") << "serial=W2" << QStringList{"--count", "3"} << 0 << 3;
        QTest::newRow("json") << "serial=W2" << QStringList{"--count", "3", "--json"} << 0 << 3;
        // Two missed answers, and Ctrl+C in the third wait.
        QTest::newRow("silent") << "silent" << QStringList{"--count", "1"} << int(ExitInterrupted)
                                << 2;
    }

    void watchEndsAfterCount() {
        QFETCH(QString, modules);
        QFETCH(QStringList, extra);
        QFETCH(int, code);
        QFETCH(int, lines);
        Rig rig(modules);
        rig.answerLimit = 300ms;
        // The thread waits in all rows so that it can be joined in the same way, but sets the flag
        // only where Ctrl+C is expected.
        std::thread stopper([&] {
            rig.modules[0]->waitForWrittenReports(3, 10s);
            if (code == int(ExitInterrupted))
                rig.stop = true;
        });
        const Result r = rig.run(QStringList{"status", "--watch", "10"} + extra);
        stopper.join();
        QCOMPARE(r.code, code);
        // In text and in JSON alike one reading is one line; for the silent module the lines are
        // its missed answers.
        QCOMPARE(int(r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size()), lines);
        // Three in each row: three answered requests, or two missed ones and the third that was
        // being waited for when the flag was set. A command that polled once more after its count
        // would fail here.
        QCOMPARE(int(rig.modules[0]->writtenReports().size()), 3);
    }

    // --timeout is the answer limit of every exchange of the command.
    void answerLimitFromTheCommandLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("status, shorter than the answer")
            << QStringList{"status", "--timeout", "100"} << int(ExitNoAnswer);
        // The same module and the same 400 ms answer as in the row before, so the option alone
        // makes the difference.
        QTest::newRow("status, longer") << QStringList{"status", "--timeout", "3000"} << 0;
        QTest::newRow("set, shorter")
            << QStringList{"set", "lamp=on", "--timeout", "100"} << int(ExitNoAnswer);
        QTest::newRow("set, longer") << QStringList{"set", "lamp=on", "--timeout", "3000"} << 0;
        QTest::newRow("identify, shorter")
            << QStringList{"identify", "--seconds", "1", "--timeout", "100"} << int(ExitNoAnswer);
    }

    void answerLimitFromTheCommandLine() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        // The answer takes 400 ms: too long for --timeout 100, well within 3000, and also too long
        // for the 50 ms set below. The rows that end with 0 therefore show that the option
        // replaced the limit of the context.
        Rig rig(QStringLiteral("serial=T,delay-us=400000"));
        rig.answerLimit = 50ms; // what the suite would wait without the option
        const Result r = rig.run(args);
        QCOMPARE(r.code, code);
    }

    // Spreadsheets take a cell starting with = + - @ for a formula, also after spaces or a tab.
    void csvCellsDefuseFormulas_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cell");
        QTest::newRow("formula") << "=1+2"
                                 << "'=1+2";
        QTest::newRow("after spaces") << "  =1+2"
                                      << "'  =1+2";
        QTest::newRow("after a tab") << "\t@SUM(A1)"
                                     << "'\t@SUM(A1)";
        QTest::newRow("minus after a space") << " -5"
                                             << "' -5";
        QTest::newRow("plus") << "+7"
                              << "'+7";
        // Only the start of a cell decides, so an equals sign further in is left as it is.
        QTest::newRow("inner equals sign") << "a = b"
                                           << "a = b";
        // Ordinary CSV quoting: the comma makes quotes necessary, and each quote inside is
        // doubled.
        QTest::newRow("comma and quote") << "a,\"b\""
                                         << "\"a,\"\"b\"\"\"";
        // The apostrophe is added first and the quotes go around the result. Outside the quotes it
        // would break the cell.
        QTest::newRow("defused and quoted") << "=a,b"
                                            << "\"'=a,b\"";
    }

    void csvCellsDefuseFormulas() {
        QFETCH(QString, text);
        QFETCH(QString, cell);
        // The record is put together by hand, without running a command, so that the message can
        // be any text. The time is fixed to make the whole line comparable.
        BatchRecord record;
        record.time = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
        record.profile = QStringLiteral("p.json");
        UnitReport row;
        row.entry.info.serialNumber = QStringLiteral("S");
        row.error = OpError::NoAnswer;
        row.message = text;
        record.rows.push_back(row);
        const QString line = QString::fromUtf8(batchCsvRows(record));
        // Path and differences are empty, which leaves two commas in a row at each. Comparing the
        // full line also fixes the order of the columns.
        QCOMPARE(line, QStringLiteral("2026-01-02,03:04:05,p.json,S,,no-answer,,") + cell +
                           QStringLiteral("\r\n"));
    }

    void calibrate_data() {
        QTest::addColumn<QString>("modules");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("coef"); // the module's afterwards
        QTest::addColumn<QString>("text");
        // The new coefficient is the old one times reference over measured: 1000 * 1000 / 900 =
        // 1111.1, kept as 1111.
        QTest::newRow("reference")
            << "load=900" << QStringList{"calibrate", "reference", "1000"} << 0 << 1111
            << QStringLiteral("Коэффициент 1000 -> 1111 (эталон 1000 мА, измерено 900 мА)");
        // The measured current is the divisor, so with 0 mA there is no coefficient to work out
        // and the old one stays.
        QTest::newRow("reference, no current")
            << "load=0" << QStringList{"calibrate", "reference", "1000"} << 2 << 1000
            << QStringLiteral("модуль измерил ток 0 мА");
        // 1000 * 1000 / 10 = 100000, which does not fit the 16-bit field that ends at 65535.
        QTest::newRow("reference beyond 16 bits")
            << "load=10" << QStringList{"calibrate", "reference", "1000"} << 2 << 1000
            << QStringLiteral("рассчитанный коэффициент 100000 вне диапазона 1..65535");
        QTest::newRow("reference not a number")
            << "" << QStringList{"calibrate", "reference", "1.5.0"} << 2 << 1000
            << QStringLiteral("эталонный ток: «1.5.0» не число");
        QTest::newRow("coef") << "" << QStringList{"calibrate", "coef", "1234"} << 0 << 1234
                              << QStringLiteral("проверены");
        QTest::newRow("coef too big") << "" << QStringList{"calibrate", "coef", "70000"} << 2
                                      << 1000 << QStringLiteral("70000 вне диапазона");
        // Only the resistance is given. The coefficient stays 1000, and the maximum current sent
        // along has to be the module's own.
        QTest::newRow("shunt") << "" << QStringList{"calibrate", "shunt", "--resistance", "0.002"}
                               << 0 << 1000 << QStringLiteral("проверены");
        // The largest float is about 3.4e38, so 1e39 is a fine number as a double but cannot be
        // stored in the module.
        QTest::newRow("shunt overflow")
            << "" << QStringList{"calibrate", "shunt", "--current-max", "1e39"} << 2 << 1000
            << QStringLiteral("--current-max: 1e39 вне допустимого");
        // The module answers command 99 but does not carry it out, so reading back finds the old
        // 1000 and the command ends with 1.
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
        // An empty description would plug nothing, so rows that need no special module get a plain
        // one.
        Rig rig(modules.isEmpty() ? QStringLiteral("serial=G") : modules);
        const Result r = rig.run(args);
        QCOMPARE(r.code, code);
        // Results go to standard output and refusals to the error stream; joining them lets one
        // column serve both kinds of row.
        QVERIFY2((r.out + r.err).contains(text), qPrintable(r.out + r.err));
        const TStatusReport s = rig.modules[0]->status();
        // Read from the simulator itself, not from what the command printed. Refused rows expect
        // the untouched 1000.
        QCOMPARE(int(s.CurrentCoef), coef);
        QCOMPARE(s.ShuntCurrentMax, 75.0f); // the module's own unless given
        if (args.contains("--resistance") && code == 0)
            QCOMPARE(s.ShuntResistance, 0.002f);
    }

    // Help asked for is output (0); help or a refusal after a mistake is an error (2), on the
    // error stream, and the other stream stays empty.
    void helpGoesWhereItWasAskedFor_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("text"); // a piece of what is printed
        // A line of the table of exit codes, which only the general help contains, so finding it
        // tells that help from the help of a command.
        const QString codes = QStringLiteral("4  модуль занят другой программой");
        QTest::newRow("--help") << QStringList{"--help"} << true << codes;
        QTest::newRow("-h") << QStringList{"-h"} << true << codes;
        QTest::newRow("help") << QStringList{"help"} << true << codes;
        QTest::newRow("help COMMAND")
            << QStringList{"help", "profile", "apply"} << true << "korlctl profile apply ФАЙЛ";
        QTest::newRow("help GROUP")
            << QStringList{"help", "calibrate"} << true << "korlctl calibrate reference";
        QTest::newRow("COMMAND --help") << QStringList{"status", "--help"} << true << "--watch";
        QTest::newRow("GROUP --help")
            << QStringList{"profile", "--help"} << true << "\"format\": \"korl-profile\"";
        QTest::newRow("help --help")
            << QStringList{"help", "--help"} << true << "korlctl help [КОМАНДА]";
        QTest::newRow("--version") << QStringList{"--version"} << true << "korlctl ";
        // The same general help as for --help, but nobody asked for it: it goes to the error
        // stream with code 2.
        QTest::newRow("no command") << QStringList{} << false << codes;
        QTest::newRow("no command, only options") << QStringList{"-m", "1"} << false << codes;
        QTest::newRow("no command, --json") << QStringList{"--json"} << false << "\"exitCode\":2";
        QTest::newRow("unknown command")
            << QStringList{"frobnicate"} << false << "неизвестная команда «frobnicate»";
        // An unknown command is reported even when --help follows, since there is no help to show
        // for it.
        QTest::newRow("unknown command --help")
            << QStringList{"frobnicate", "--help"} << false << "неизвестная команда «frobnicate»";
        QTest::newRow("help for an unknown command")
            << QStringList{"help", "frobnicate"} << false << "неизвестная команда «frobnicate»";
        QTest::newRow("group alone") << QStringList{"profile"} << false << "ожидается profile save";
        QTest::newRow("unknown option")
            << QStringList{"status", "--bogus"} << false << "(справка: korlctl --help)";
        QTest::newRow("option the command does not take")
            << QStringList{"help", "--json"} << false << "команда help не принимает ключ --json";
    }

    void helpGoesWhereItWasAskedFor() {
        QFETCH(QStringList, args);
        QFETCH(bool, asked);
        QFETCH(QString, text);
        // No module is attached, so help and refusals of the command line have to work without
        // one.
        const Result r = Rig(QString()).run(args);
        QCOMPARE(r.code, asked ? 0 : 2);
        // The rows expect the text on one stream only; which of the two is checked for it and
        // which for silence depends on whether help was asked for.
        const QString& shown = asked ? r.out : r.err;
        const QString& other = asked ? r.err : r.out;
        QVERIFY2(shown.contains(text), qPrintable(shown));
        QVERIFY2(other.isEmpty(), qPrintable(other));
    }

    // Values that would leave the module unable to measure, or make a later reference
    // calibration impossible, are refused before any calibration is sent.
    void calibrationRefusesUnusableValues_data() {
        QTest::addColumn<QString>("modules");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // The common beginning of the shunt rows; each appends the option it tests.
        const QStringList shunt = {"calibrate", "shunt"};
        QTest::newRow("reference 0") << "" << QStringList{"calibrate", "reference", "0"}
                                     << QStringLiteral("эталонный ток 0 мА: нужно больше 0");
        QTest::newRow("reference negative") << "" << QStringList{"calibrate", "reference", "-5"}
                                            << QStringLiteral("эталонный ток -5 мА");
        QTest::newRow("measured 0") << "load=0" << QStringList{"calibrate", "reference", "1000"}
                                    << QStringLiteral("модуль измерил ток 0 мА");
        // 1000 * 0.5 / 900 is about 0.56, which becomes 0 once the fraction is dropped. A
        // coefficient of 0 would make every later product 0 too. The comma is a valid decimal
        // separator here.
        QTest::newRow("coefficient would be 0")
            << "load=900" << QStringList{"calibrate", "reference", "0,5"}
            << QStringLiteral("рассчитанный коэффициент 0 вне диапазона 1..65535");
        QTest::newRow("coef 0") << "" << QStringList{"calibrate", "coef", "0"}
                                << QStringLiteral("коэффициент: 0 вне диапазона 1..65535");
        // The leading minus must not make this an unknown option: it is read as a value and
        // refused for its range.
        QTest::newRow("coef -1") << "" << QStringList{"calibrate", "coef", "-1"}
                                 << QStringLiteral("коэффициент: -1 вне диапазона 1..65535");
        QTest::newRow("current-max 0") << "" << shunt + QStringList{"--current-max", "0"}
                                       << QStringLiteral("--current-max: 0 вне допустимого");
        QTest::newRow("current-max -1") << "" << shunt + QStringList{"--current-max", "-1"}
                                        << QStringLiteral("--current-max: -1 вне допустимого");
        QTest::newRow("current-max huge")
            << "" << shunt + QStringList{"--current-max=99999999"}
            << QStringLiteral("--current-max: 99999999 вне допустимого");
        QTest::newRow("resistance 0") << "" << shunt + QStringList{"--resistance", "0"}
                                      << QStringLiteral("--resistance: 0 вне допустимого");
        // Greater than 0 as a double, but too small for a float, where it becomes 0. The check
        // therefore has to apply to the value as the module would store it.
        QTest::newRow("resistance 0 as a float")
            << "" << shunt + QStringList{"--resistance", "1e-50"}
            << QStringLiteral("--resistance: 1e-50 вне допустимого");
        // The coefficient alone would be accepted. Since the other value is bad, neither may be
        // sent, or the module would be left half calibrated.
        QTest::newRow("coef with current-max 0")
            << "" << QStringList{"calibrate", "coef", "5", "--current-max", "0"}
            << QStringLiteral("--current-max: 0 вне допустимого");
    }

    void calibrationRefusesUnusableValues() {
        QFETCH(QString, modules);
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        Rig rig(modules.isEmpty() ? QStringLiteral("serial=G") : modules);
        const Result r = rig.run(args);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // Status requests are allowed, because the rows about the measured current need one; only
        // writes of calibration are ruled out.
        QVERIFY2(!sentCalibration(rig.commands(0)), qPrintable(r.err));
        const TStatusReport s = rig.modules[0]->status();
        QCOMPARE(int(s.CurrentCoef), 1000);
        QCOMPARE(s.ShuntCurrentMax, 75.0f);
    }

    void calibrateJsonCarriesTheCoefficients() {
        Rig rig(QStringLiteral("serial=G,load=900"));
        const Result r = rig.run({"calibrate", "reference", "1000", "--json"});
        QCOMPARE(r.code, 0);
        const QJsonObject o = json(r.out).object();
        QCOMPARE(o["result"].toString(), QStringLiteral("verified"));
        QCOMPARE(o["serial"].toString(), QStringLiteral("G"));
        QCOMPARE(o["calibration"]["oldCoef"].toInt(), 1000);
        // The same arithmetic as in the first row of calibrate: 1000 * 1000 / 900, with the
        // fraction dropped.
        QCOMPARE(o["calibration"]["newCoef"].toInt(), 1111);
        QCOMPARE(o["calibration"]["measuredCurrent"].toInt(), 900);
        // Read as a double because a reference may have a fraction, while the measured current is
        // a whole number of mA.
        QCOMPARE(o["calibration"]["referenceCurrent"].toDouble(), 1000.0);
    }

    void optionsACommandDoesNotTake_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("option");
        // PROFILE and REPORT stand for paths that exist only once the test has its folder; the
        // test puts them in.
        QTest::newRow("diff --report")
            << QStringList{"profile", "diff", "PROFILE", "--report", "REPORT"} << "--report";
        QTest::newRow("list --watch") << QStringList{"list", "--watch"} << "--watch";
        // The refusal uses the long name of the option, even if the short one was typed.
        QTest::newRow("list -m") << QStringList{"list", "-m", "1"} << "--module";
        QTest::newRow("status --outputs") << QStringList{"status", "--outputs"} << "--outputs";
        QTest::newRow("get --all") << QStringList{"get", "--all"} << "--all";
        QTest::newRow("set --all") << QStringList{"set", "--all", "lamp=on"} << "--all";
        // REPORT is the file to save to here, so the check that it does not exist shows that the
        // save never began.
        QTest::newRow("save --all") << QStringList{"profile", "save", "REPORT", "--all"} << "--all";
        QTest::newRow("reference --current-max")
            << QStringList{"calibrate", "reference", "1000", "--current-max", "5"}
            << "--current-max";
        QTest::newRow("list --timeout") << QStringList{"list", "--timeout", "100"} << "--timeout";
        QTest::newRow("doctor --timeout")
            << QStringList{"doctor", "--timeout", "100"} << "--timeout";
        QTest::newRow("get --count") << QStringList{"get", "--count", "2"} << "--count";
    }

    void optionsACommandDoesNotTake() {
        QFETCH(QStringList, args);
        QFETCH(QString, option);
        QTemporaryDir dir;
        const QString report = dir.filePath(QStringLiteral("d.csv"));
        args.replaceInStrings(QStringLiteral("PROFILE"), writeFile(dir, "p.json", Profile));
        args.replaceInStrings(QStringLiteral("REPORT"), report);
        Rig rig(QStringLiteral("serial=H"));
        const Result r = rig.run(args);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("не принимает ключ ") + option), qPrintable(r.err));
        QVERIFY(rig.modules[0]->writtenReports().empty());
        // The option is refused before files are touched, so neither a report nor a saved profile
        // has been created.
        QVERIFY(!QFile::exists(report));
    }

    void choosingAModuleRefuses_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("listed");
        // Two modules share this serial, so it does not decide between them. The message lists
        // both with their paths, which do.
        QTest::newRow("serial of two") << "L" << 2 << QStringList{"L (sim/a)", "L (sim/b)"};
        // The name is taken exactly as typed, without trimming, so it is neither a number nor a
        // known serial. Guessing here could change the wrong module.
        QTest::newRow("number with a space") << " 1" << 3 << QStringList{"Нет модуля « 1»"};
        // A usual number parser would read this as 1; only plain digits count as a module number.
        QTest::newRow("number with a plus") << "+1" << 3 << QStringList{"Нет модуля «+1»"};
    }

    void choosingAModuleRefuses() {
        QFETCH(QString, name);
        QFETCH(int, code);
        QFETCH(QStringList, listed);
        Rig rig(QStringLiteral("serial=L,path=sim/a;serial=L,path=sim/b;serial=M"));
        const Result r = rig.run({"set", "lamp=on", "-m", name});
        QCOMPARE(r.code, code);
        for (const QString& text : listed)
            QVERIFY2(r.err.contains(text), qPrintable(r.err));
        for (const auto& module : rig.modules)
            QVERIFY(module->writtenReports().empty());
    }

    // Scripts run under any locale: both separators are taken under each.
    void decimalSeparatorsUnderEveryLocale_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        // Three locales with two spellings each give six rows, named for example "ru_RU 75,5".
        for (const char* locale : {"C", "en_US", "ru_RU"})
            for (const char* text : {"75.5", "75,5"})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(locale, text)))
                    << locale << text;
    }

    void decimalSeparatorsUnderEveryLocale() {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QLocale::setDefault(QLocale(locale));
        Rig rig(QStringLiteral("serial=N"));
        const Result r = rig.run({"calibrate", "shunt", "--current-max", text});
        // Put back before the checks, so that a failing row does not hand its locale to the tests
        // after it.
        QLocale::setDefault(QLocale::c());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // 75.5 has an exact binary form, so the float can be compared directly. Reading only up to
        // the separator would give 75.
        QCOMPARE(rig.modules[0]->status().ShuntCurrentMax, 75.5f);
    }

    // Refusals of a value are Russian and name where the value came from.
    void badValuesAreRefusedInRussian_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("set address") << QStringList{"set", "address=abc"}
                                     << QStringLiteral("настройка «address»: «abc» не целое число");
        QTest::newRow("set threshold")
            << QStringList{"set", "threshold=1.5"} << QStringLiteral("«1.5» не целое число");
        QTest::newRow("watch") << QStringList{"status", "--watch=abc"}
                               << QStringLiteral("--watch: «abc» не целое число");
        QTest::newRow("coef") << QStringList{"calibrate", "coef", "abc"}
                              << QStringLiteral("коэффициент: «abc» не целое число");
        // One comma is a decimal separator, but two cannot be, so this is not read as a number
        // with groups of digits.
        QTest::newRow("resistance") << QStringList{"calibrate", "shunt", "--resistance", "1,2,3"}
                                    << QStringLiteral("--resistance: «1,2,3» не число");
        // Beyond even a double, so the text cannot be converted at all. This has its own message,
        // unlike 1e39, which converts and is then out of range.
        QTest::newRow("current-max beyond range")
            << QStringList{"calibrate", "shunt", "--current-max", "1e5000"}
            << QStringLiteral("--current-max: 1e5000 слишком велико");
        QTest::newRow("timeout not a number") << QStringList{"get", "--timeout", "1s"}
                                              << QStringLiteral("--timeout: «1s» не целое число");
        // Just below the lower bound of 10; the row after it is just above the upper bound of
        // 60000.
        QTest::newRow("timeout too short")
            << QStringList{"status", "--timeout", "5"}
            << QStringLiteral("--timeout: 5 вне диапазона 10..60000");
        QTest::newRow("timeout past a minute")
            << QStringList{"log", "--timeout", "60001"}
            << QStringLiteral("--timeout: 60001 вне диапазона 10..60000");
        // A count limits repeated readings, so without --watch it has no meaning and is refused
        // instead of ignored.
        QTest::newRow("count without watch")
            << QStringList{"status", "--count", "3"}
            << QStringLiteral("ключ --count нужен только с --watch");
    }

    void badValuesAreRefusedInRussian() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        Rig rig(QStringLiteral("serial=P"));
        const Result r = rig.run(args);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // Pieces of the English texts that number parsers produce. If one appears, a library's
        // message has reached the user untranslated.
        static const QRegularExpression english(QStringLiteral("valid|Floating|illegal|point"));
        QVERIFY2(!english.match(r.err).hasMatch(), qPrintable(r.err));
        QVERIFY(rig.modules[0]->writtenReports().empty());
    }

    void shortestFloatText_data() {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("resistance") << 0.001f << "0.001";
        QTest::newRow("tenth") << 0.1f << "0.1";
        QTest::newRow("current") << 75.5f << "75.5";
        QTest::newRow("whole") << 1000.0f << "1000";
        // 2^24 + 1 has no float of its own, so the literal is already 16777216 when the function
        // gets it, and that is the right text.
        QTest::newRow("needs nine digits") << 16777217.0f << "16777216";
        // The largest finite float. Eight digits are enough to tell it from its neighbours, so the
        // ninth of the literal is not printed.
        QTest::newRow("largest") << 3.40282347e38f << "3.4028235e+38";
    }

    void shortestFloatText() {
        QFETCH(float, value);
        QFETCH(QString, text);
        QCOMPARE(shortestText(value), text);
        // The text goes through a double, as a JSON reader would take it, and has to narrow to the
        // identical float.
        QCOMPARE(float(text.toDouble()), value); // reads back as the same float
    }

    void shuntValuesPrintShortest() {
        Rig rig(QStringLiteral("serial=Q"));
        // As a float 0.001 is not exact; widened to a double and printed in full it would show a
        // tail of further digits after 0.001.
        QCOMPARE(rig.run({"calibrate", "shunt", "--resistance", "0.001"}).code, 0);
        QVERIFY(rig.run({"status"}).out.contains(QStringLiteral("сопротивление 0.001 Ом")));
        const Result r = rig.run({"status", "--json"});
        // The line end right after the value makes sure that no more digits follow.
        QVERIFY2(r.out.contains(QStringLiteral("\"shuntResistance\": 0.001\n")), qPrintable(r.out));
    }

    // With modules ending differently, the exit code is the highest of theirs.
    void mixedBatchExitCode_data() {
        QTest::addColumn<QString>("modules");
        // Index of the module held by another program, or -1 for none.
        QTest::addColumn<int>("held");
        QTest::addColumn<int>("code");
        QTest::newRow("verified, different") << "serial=K1;serial=K2,ignore=33" << -1 << 1;
        // Different gives 1 and in use gives 4, so the batch ends with 4.
        QTest::newRow("different, in use") << "serial=K1,ignore=33;serial=K2" << 1 << 4;
        // K1 goes away after two writes, which gives 5 and outranks the 4 of the held K2. The
        // order of the modules plays no part.
        QTest::newRow("in use, unplugged") << "serial=K1,unplug-after=2;serial=K2" << 1 << 5;
    }

    void mixedBatchExitCode() {
        QFETCH(QString, modules);
        QFETCH(int, held);
        QFETCH(int, code);
        QTemporaryDir dir;
        Rig rig(modules);
        const auto lock = held >= 0 ? rig.hold(size_t(held)) : nullptr;
        const Result r = rig.run({"profile", "apply", writeFile(dir, "p.json", Profile), "--all"});
        QCOMPARE(r.code, code);
    }

    // The documented schema: each command's keys with their types, and camelCase throughout.
    void jsonSchema_data() {
        QTest::addColumn<QString>("modules");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("onErrorStream");
        QTest::addColumn<QStringList>("keys"); // "path=type"; type "time": as isJsonTime
        // What identifies the module, shared by the commands that deal with a single one.
        const QStringList module = {"serial=string", "path=string", "number=number"};
        QTest::newRow("list") << "serial=J1" << QStringList{"list"} << false
                              << QStringList{"0.serial=string", "0.path=string", "0.number=number",
                                             "0.inUse=bool"};
        QTest::newRow("status")
            << "serial=J1" << QStringList{"status"} << false
            << module +
                   QStringList{"voltage=number",          "supplyVoltage=number",
                               "current=number",          "counter=number",
                               "states.out24v=bool",      "settings.speed=number",
                               "settings.run=string",     "settings.sleepMode=string",
                               "wake.out24v=bool",        "outputs.out24v=bool",
                               "calibration.coef=number", "calibration.shuntResistance=number"};
        QTest::newRow("set") << "serial=J1" << QStringList{"set", "lamp=on"} << false
                             << module + QStringList{"result=string", "differences=array"};
        // The settings are answered but not carried out, so the differences array is filled and
        // the keys of its entries can be checked.
        QTest::newRow("set, read back different")
            << "ignore=33" << QStringList{"set", "speed=19200"} << false
            << module + QStringList{"differences.0.field=string", "differences.0.expected=number",
                                    "differences.0.actual=number"};
        QTest::newRow("profile diff")
            << "serial=J1" << QStringList{"profile", "diff", "PROFILE"} << false
            << module + QStringList{"result=string", "differences.0.field=string",
                                    "differences.0.expected=number", "differences.0.actual=number"};
        // Even for one module the result is the record of a batch, with a "modules" array, so that
        // a script reads one form in both cases.
        QTest::newRow("profile apply")
            << "serial=J1,ignore=33" << QStringList{"profile", "apply", "PROFILE"} << false
            << QStringList{"profile=string",
                           "date=string",
                           "time=time",
                           "modules.0.serial=string",
                           "modules.0.path=string",
                           "modules.0.result=string",
                           "modules.0.differences.0.expected=number"};
        QTest::newRow("calibrate")
            << "load=900" << QStringList{"calibrate", "reference", "1000"} << false
            << module + QStringList{"result=string", "calibration.oldCoef=number",
                                    "calibration.newCoef=number",
                                    "calibration.measuredCurrent=number",
                                    "calibration.shuntResistance=number"};
        // No module was chosen yet, so the error carries no serial or path, unlike the two rows
        // about a silent module.
        QTest::newRow("error, command line")
            << "serial=J1" << QStringList{"status", "--bogus"} << true
            << QStringList{"error=string", "exitCode=number"};
        QTest::newRow("error, no such module")
            << "serial=J1" << QStringList{"status", "-m", "J9"} << true
            << QStringList{"error=string", "exitCode=number"};
        QTest::newRow("error, module silent")
            << "silent" << QStringList{"status"} << true
            << QStringList{"error=string", "exitCode=number", "serial=string", "path=string"};
        QTest::newRow("error, change unanswered")
            << "silent" << QStringList{"set", "lamp=on"} << true
            << QStringList{"error=string", "exitCode=number", "serial=string", "result=string"};
    }

    void jsonSchema() {
        QFETCH(QString, modules);
        QFETCH(QStringList, args);
        QFETCH(bool, onErrorStream);
        QFETCH(QStringList, keys);
        QTemporaryDir dir;
        args.replaceInStrings(QStringLiteral("PROFILE"), writeFile(dir, "p.json", Profile));
        Rig rig(modules);
        const Result r = rig.run(args + QStringList{"--json"});
        const QString text = onErrorStream ? r.err : r.out;
        // An error is one object on one line, and standard output stays empty, so that a script
        // does not take the error for a result.
        if (onErrorStream)
            QVERIFY2(r.out.isEmpty() && text.count(QLatin1Char('\n')) == 1, qPrintable(text));
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(text));
        // list prints an array and the other commands an object; a QJsonValue can hold either,
        // which is what at() and badKeys() start from.
        const QJsonValue root = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        for (const QString& key : keys) {
            const QString path = key.section(QLatin1Char('='), 0, 0);
            const QString type = key.section(QLatin1Char('='), 1);
            const QJsonValue value = at(root, path);
            // A valid time takes the name "time". Any other string stays "string" and so fails
            // against the expected type.
            const QString found =
                type == QLatin1String("time") && isJsonTime(value) ? type : typeOf(value);
            // The path is added to both sides only so that a failure message names the key
            // concerned.
            QCOMPARE(found + " " + path, type + " " + path);
        }
        // Covers all keys in the output, also those the table does not list.
        QCOMPARE(badKeys(root), QStringList());
    }

    // JSON must stay valid UTF-8 whatever a module calls itself.
    void jsonReplacesLoneSurrogates_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("serialPath");
        QTest::newRow("list") << QStringList{"list"} << "0.serial";
        QTest::newRow("status") << QStringList{"status"} << "serial";
        QTest::newRow("set") << QStringList{"set", "lamp=on"} << "serial";
    }

    void jsonReplacesLoneSurrogates() {
        QFETCH(QStringList, args);
        QFETCH(QString, serialPath);
        // Half of a surrogate pair, which QString can hold but UTF-8 cannot express. It is
        // appended as a QChar because it cannot be written as ordinary text.
        Rig rig(QStringLiteral("serial=A") + QChar(0xD800));
        const Result r = rig.run(args + QStringList{"--json"});
        QCOMPARE(r.code, 0);
        // The escaped form would be plain ASCII, but strict JSON readers reject a surrogate
        // without its partner, so it must not appear either.
        QVERIFY2(!r.out.contains(QStringLiteral("\\ud800")), qPrintable(r.out));
        const QJsonDocument doc = json(r.out);
        const QJsonValue root = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        // Replaced one for one by U+FFFD, with the rest of the serial kept.
        QCOMPARE(at(root, serialPath).toString(), QStringLiteral("A\uFFFD"));
    }
};

// The guiless main creates a QCoreApplication, so the suite runs without a display. The moc output
// is included after it because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestKorlctl)
#include "tst_korlctl.moc"
