// doctor and list's note over a fake root (device nodes, sysfs, udev rules) beside simulated
// modules: exit codes, the texts with their fixes, and the lock as "held by another program".
#include "ExitCode.h"
#include "InProcessRun.h"
#include "SimModules.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using namespace korlctl;

namespace {

// True only once the bytes have left QFile's buffer: a write can succeed into the buffer, so flush
// is what brings out a failed write. Empty text passes too (0 == 0) and leaves an empty file,
// which is how the /dev nodes are made. A failed mkpath shows up as a failed open.
bool writeFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.flush();
}

// Simulated modules at given paths, and a root where the same nodes look as the kernel shows
// them. `nodes`: "hidraw3" with its /dev node, "hidraw5-" without one.
struct AccessRig {
    // Declared first, so destroyed last: the directory tree outlives the backend and the
    // simulators.
    QTemporaryDir dir;
    SimulatedBackend backend;
    std::vector<std::shared_ptr<ModuleSimulator>> modules;

    // The two arguments are independent: `description` decides what the backend lists, `nodes`
    // what the fake root shows. A test makes a module the backend cannot see by naming a node
    // without a matching path in the description. QVERIFY leaves the constructor at the first
    // failure.
    AccessRig(const QString& description, const QStringList& nodes) {
        backend.setNotifications(false);
        modules = plugSimModules(backend, description);
        for (QString node : nodes) {
            // The trailing dash is only a marker and is stripped before the name goes into any
            // path.
            const bool withNode = !node.endsWith(QLatin1Char('-'));
            node.remove(QLatin1Char('-'));
            // "hidraw3" gives mid(6) = "3", padded to "03", hence "0003:10B4:210C.0003", the name
            // doctorJson expects.
            const QString hidName =
                QStringLiteral("0003:10B4:210C.00%1").arg(node.mid(6), 2, QLatin1Char('0'));
            const QString device = root() + "/sys/devices/usb1/" + hidName;
            // The serial here, such as "S-hidraw5", differs from the simulated "A1", so a test can
            // tell which source a reported serial came from.
            QVERIFY(writeFile(device + "/uevent",
                              "HID_ID=0003:000010B4:0000210C\nHID_UNIQ=S-" + node.toUtf8() + "\n"));
            // The parent directory has to exist before the link, because QFile::link creates no
            // directories.
            QVERIFY(QDir().mkpath(root() + "/sys/class/hidraw/" + node));
            QVERIFY(QFile::link(device, root() + "/sys/class/hidraw/" + node + "/device"));
            if (withNode)
                QVERIFY(writeFile(root() + "/dev/" + node, {}));
        }
        // Written for every rig, even one with no nodes, so the rows never differ in whether a
        // rule is installed.
        QVERIFY(writeFile(root() + "/usr/lib/udev/rules.d/70-korl.rules",
                          "KERNEL==\"hidraw*\", ATTRS{idVendor}==\"10b4\", "
                          "ATTRS{idProduct}==\"210c\", TAG+=\"uaccess\"\n"));
    }

    QString root() const { return dir.path() + "/root"; }
    QString locks() const { return dir.path(); }

    // `index` is not checked, so the rig needs a module at that position. Callers keep the result
    // in a local declared after the rig, so it lasts through their runs and goes before the
    // backend does.
    std::unique_ptr<ModuleLock> hold(size_t index) {
        ModuleLock::Status status;
        return holdModule(backend, modules[index], &status);
    }

    // The overrides are applied on each call, so every run looks at the fake root instead of the
    // machine's own /dev and /sys.
    Result run(const QStringList& args) {
        return runCaptured(backend, args, [&](KorlctlContext& context) {
            context.accessRoot = root();
            context.link.answerLimit = 300ms;
        });
    }
};

} // namespace

class TestKorlctlAccess : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs this with the test by the _data suffix. Column names and types must match the
    // QFETCH lines, hence the int() casts on the exit codes.
    void doctorExitCodesAndFixes_data() {
        QTest::addColumn<QString>("modules");
        QTest::addColumn<QStringList>("nodes");
        QTest::addColumn<bool>("held");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("says");
        const QString one = QStringLiteral("serial=A1,path=/dev/hidraw3");
        QTest::newRow("none attached") << QString() << QStringList() << false << int(ExitNoModule)
                                       << QStringList{"Модуль не найден", "lsusb"};
        QTest::newRow("usable") << one << QStringList{"hidraw3"} << false << int(ExitDone)
                                << QStringList{"/dev/hidraw3", "доступен для чтения и записи"};
        QTest::newRow("held by another program")
            << one << QStringList{"hidraw3"} << true << int(ExitInUse)
            << QStringList{"/dev/hidraw3", "другая программа"};
        // No simulated module here: the node is known only through sysfs, as for a device the
        // backend cannot open.
        QTest::newRow("no node") << QString() << QStringList{"hidraw5-"} << false
                                 << int(ExitNoAccess)
                                 << QStringList{"/dev/hidraw5",
                                                "sudo udevadm control --reload-rules",
                                                "подключите его снова"};
        // One that cannot be opened needs the operator first, even beside a held one.
        QTest::newRow("held and one without a node")
            << one << QStringList{"hidraw3", "hidraw5-"} << true << int(ExitNoAccess)
            << QStringList{"/dev/hidraw3", "другая программа", "/dev/hidraw5"};
    }

    void doctorExitCodesAndFixes() {
        QFETCH(QString, modules);
        QFETCH(QStringList, nodes);
        QFETCH(bool, held);
        QFETCH(int, code);
        QFETCH(QStringList, says);
        AccessRig rig(modules, nodes);
        // Stays alive to the end of the function, so the JSON run below meets the same held module
        // as the text run.
        const auto lock = held ? rig.hold(0) : nullptr;
        const Result r = rig.run({"doctor"});
        QCOMPARE(r.code, code);
        for (const QString& text : says)
            QVERIFY2(r.out.contains(text), qPrintable(text + " in:\n" + r.out));
        // Paths must read as the user knows them, "/dev/hidraw3", without the temporary root in
        // front.
        QVERIFY2(!r.out.contains(rig.root()), qPrintable(r.out));
        QCOMPARE(rig.run({"doctor", "--json"}).code, code);
    }

    // The backend's module keys where it lists the node; the node's own where it does not.
    void doctorJson() {
        // One module from each source: hidraw3 is in both the backend and the root, hidraw5 in the
        // root alone.
        AccessRig rig(QStringLiteral("serial=A1,path=/dev/hidraw3"), {"hidraw3", "hidraw5-"});
        const auto lock = rig.hold(0);
        const Result r = rig.run({"doctor", "--json"});
        QCOMPARE(r.code, int(ExitNoAccess));
        QVERIFY(r.err.isEmpty());
        const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(o["outcome"].toInt(), int(ExitNoAccess));
        QCOMPARE(o["supported"].toBool(), true);
        const QJsonArray list = o["modules"].toArray();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0]["number"].toInt(), 1);
        // "A1" is the backend's serial; the node's own uevent would have given "S-hidraw3".
        QCOMPARE(list[0]["serial"].toString(), QStringLiteral("A1"));
        QCOMPARE(list[0]["verdict"].toString(), QStringLiteral("held"));
        QCOMPARE(list[0]["hidName"].toString(), QStringLiteral("0003:10B4:210C.0003"));
        QCOMPARE(list[1]["path"].toString(), QStringLiteral("/dev/hidraw5"));
        QCOMPARE(list[1]["serial"].toString(), QStringLiteral("S-hidraw5"));
        QCOMPARE(list[1]["verdict"].toString(), QStringLiteral("no-node"));
        QVERIFY(!list[1]["commands"].toArray().isEmpty());
        // Keys must be camelCase: "hidName" passes, "hid_name" or "HidName" would not. Values such
        // as "no-node" are not checked.
        static const QRegularExpression camel(QStringLiteral("^[a-z][A-Za-z0-9]*$"));
        for (const QString& key : o.keys() + list[0].toObject().keys() + list[1].toObject().keys())
            QVERIFY2(camel.match(key).hasMatch(), qPrintable(key));
    }

    // The note goes to the error stream and leaves the exit code at ExitDone as long as some
    // module is listed.
    void listNotesAModuleThatCannotBeOpened() {
        AccessRig rig(QStringLiteral("serial=A1,path=/dev/hidraw3"), {"hidraw3", "hidraw5-"});
        Result r = rig.run({"list"});
        QCOMPARE(r.code, int(ExitDone));
        QVERIFY2(r.err.contains(QStringLiteral("/dev/hidraw5 подключён, но не открывается")) &&
                     r.err.contains(QStringLiteral("korlctl doctor")) &&
                     !r.err.contains(QStringLiteral("/dev/hidraw3")),
                 qPrintable(r.err));
        // With --json the error stream stays empty, and the state is carried in the "access" field
        // instead.
        r = rig.run({"list", "--json"});
        QVERIFY(r.err.isEmpty());
        const QJsonArray listed = QJsonDocument::fromJson(r.out.toUtf8()).array();
        QCOMPARE(listed.at(0)[QStringLiteral("access")].toString(), QStringLiteral("usable"));

        // The backend cannot open it, so lists nothing: the note is the error.
        AccessRig alone(QString(), {"hidraw5-"});
        r = alone.run({"list"});
        QCOMPARE(r.code, int(ExitNoModule));
        QVERIFY2(r.err.contains(QStringLiteral("korlctl doctor")), qPrintable(r.err));
        // With nothing attached at all, the hint must be absent: doctor is suggested only when a
        // node exists that cannot be opened.
        QCOMPARE(AccessRig(QString(), {}).run({"list"}).err.contains(QStringLiteral("doctor")),
                 false);
    }
};

// Runs on QCoreApplication, so no display is needed. The .moc include below is required because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestKorlctlAccess)
#include "tst_korlctlaccess.moc"
