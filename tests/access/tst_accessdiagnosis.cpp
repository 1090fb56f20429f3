// The access diagnosis over a fake root: a sysfs of hidraw devices, their nodes, udev rule
// folders and seat files built in a temporary folder, with the open, seat, group and lock
// questions answered by the test.
#include "AccessDiagnosis.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Written as the kernel's HID_ID: bus, vendor and product in padded upper-case hex. Vendor 10B4
// and product 210C are the pair SeatRule names in lower case, so rule and device match only if
// padding and letter case are ignored.
const QByteArray ModuleId = "0003:000010B4:0000210C";
const QByteArray SeatRule =
    "KERNEL==\"hidraw*\", ATTRS{idVendor}==\"10b4\", ATTRS{idProduct}==\"210c\", TAG+=\"uaccess\"";

// Creates missing parent folders and replaces any earlier content. A short write or a failed flush
// counts as failure; empty bytes give an empty file and true, which the fake nodes and the masking
// rule rely on.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// The effective group is the one a newly created file normally gets, so the fake nodes belong to
// it. A group without a database entry is given by its decimal number.
QString ownGroup() {
    const group* g = getgrgid(getegid());
    return g ? QString::fromLocal8Bit(g->gr_name) : QString::number(getegid());
}

// Every test builds its own root, which is deleted with the object. The helpers return void
// because QVERIFY returns from the function it stands in: a failed check ends the helper and marks
// the test failed, but the calling test goes on.
class FakeRoot {
public:
    QString root() const { return m_dir.path(); }

    // A hidraw device as the kernel shows it: the class entry's `device` link to the HID
    // device's folder with its uevent, and (unless `withNode` is false) its node in dev/.
    void addHidraw(const QString& node, const QByteArray& hidId, const QString& hidName,
                   bool withNode = true) {
        // The HID name is stored only as this folder's name, so a diagnosis can learn it only
        // through the `device` link. Two devices need different names, or the second would
        // overwrite the first one's uevent.
        const QString device = root() + "/sys/devices/usb1/" + hidName;
        // The serial number is derived from the node: hidraw3 gets "S-hidraw3", which lets a test
        // tell which device a finding came from.
        QVERIFY(writeFile(device + "/uevent", "DRIVER=hid-generic\nHID_ID=" + hidId +
                                                  "\nHID_UNIQ=S-" + node.toUtf8() + "\n"));
        const QString classDir = root() + "/sys/class/hidraw/" + node;
        QVERIFY(QDir().mkpath(classDir));
        QVERIFY(QFile::link(device, classDir + "/device"));
        if (withNode)
            QVERIFY(writeFile(root() + "/dev/" + node, {}));
    }

    // A rules file, dated `age` seconds before now (negative: after now, so after the nodes).
    void addRule(const QString& file, const QByteArray& text, int age = 3600) {
        // The file is given as an absolute system path with its leading "/", because it is simply
        // appended to the root.
        const QString path = root() + file;
        QVERIFY(writeFile(path, text));
        QFile f(path);
        // Setting a file time needs an open file, and ReadWrite keeps the text just written where
        // WriteOnly alone would truncate it.
        QVERIFY(f.open(QIODevice::ReadWrite));
        // An age of 3600 dates the rule an hour back, -3600 an hour ahead. The nodes carry the
        // current time, so which is newer doesn't depend on the order in which the test creates
        // them.
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-age),
                              QFileDevice::FileModificationTime));
    }

private:
    QTemporaryDir m_dir;
};

// The open probe's answer for "nobody", asked in a child that drops to that user (as root).
int openAsAnotherUser(const AccessProbes& probes, const QString& path) {
    // The user is changed in a child because dropping root can't be undone; the test process has
    // to stay root for its later steps.
    const pid_t child = fork();
    if (child == 0) {
        // Groups go first and the user last: after setuid the process would no longer have the
        // right to change its groups. Status 255 reports a failed drop, apart from the error codes
        // the tests compare with.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(255);
        // The error code travels as the exit status, which keeps only its low eight bits; 0 and
        // EACCES fit. _exit skips the destructors and exit handlers the child inherited from the
        // test process.
        _exit(probes.openError(path));
    }
    int status = 0;
    // -1 means there is no answer: the fork or the wait failed, or the child was ended by a
    // signal.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The defaults describe a module with nothing in its way, so a test states only what differs. The
// table test fills the fields by position, so their order matters.
struct Answers {
    int openError = 0;
    bool atSeat = true;
    bool inGroup = true;
    bool held = false;
};

// The lambdas hold their own copy of the answers, so a temporary such as `{}` may be passed.
// `opened` is copied only as a pointer: the list must outlive the probes. heldBy is left unset.
AccessProbes probesFor(const Answers& answers, QStringList* opened = nullptr) {
    AccessProbes p;
    p.openError = [=](const QString& path) {
        if (opened)
            *opened << path;
        return answers.openError;
    };
    p.atLocalSeat = [=] { return answers.atSeat; };
    p.inGroup = [=](const QString&) { return answers.inGroup; };
    p.isHeld = [=](const QString&) { return answers.held; };
    return p;
}

} // namespace

// Lets the verdict be a column type of the test table. The macro specialises a Qt template, so it
// has to stand outside the unnamed namespace and before the first use.
Q_DECLARE_METATYPE(AccessVerdict)

class TestAccessDiagnosis : public QObject {
    Q_OBJECT

private slots:
    void diagnosesOneModule_data() {
        QTest::addColumn<QString>("ruleFile"); // empty: none
        QTest::addColumn<QByteArray>("ruleText");
        QTest::addColumn<int>("ruleAge");
        QTest::addColumn<int>("openError");
        QTest::addColumn<bool>("atSeat");
        QTest::addColumn<bool>("inGroup");
        QTest::addColumn<bool>("held");
        QTest::addColumn<AccessVerdict>("verdict");
        QTest::addColumn<int>("outcome");
        // Fragments of the operator's text; "!" first: a fragment it must not hold.
        QTest::addColumn<QStringList>("inText");

        const QString packaged = "/usr/lib/udev/rules.d/70-korl.rules";
        // Names the group the fake node really has, so rule and node agree and only the user's
        // membership is left to decide.
        const QByteArray groupRule =
            "KERNEL==\"hidraw*\", ATTRS{idVendor}==\"10b4\", ATTRS{idProduct}==\"210c\", GROUP=\"" +
            ownGroup().toUtf8() + "\", MODE=\"0660\"";
        // Names a group other than the node's, as if the rule had never been applied to it.
        const QByteArray plugdevRule =
            "KERNEL==\"hidraw*\", ATTRS{idVendor}==\"10b4\", ATTRS{idProduct}==\"210c\", "
            "GROUP=\"plugdev\", MODE=\"0660\"";
        // Shared by the cases where no rule takes effect: the advice must write the rule, trigger
        // udev and tell the operator to plug the module in again.
        const QStringList installRule = {"sudo tee /etc/udev/rules.d/70-korl.rules", "uaccess",
                                         "udevadm trigger --subsystem-match=hidraw",
                                         "подключите его снова"};

        QTest::newRow("usable") << packaged << SeatRule << 3600 << 0 << true << true << false
                                << AccessVerdict::Usable << 0 << QStringList{"доступен"};
        QTest::newRow("held by another program")
            << packaged << SeatRule << 3600 << 0 << true << true << true << AccessVerdict::Held << 4
            << QStringList{"другая программа"};
        // With no rule file at all there is nothing to remove, so the advice must not contain
        // "sudo rm".
        QTest::newRow("no rule") << QString() << QByteArray() << 3600 << EACCES << true << true
                                 << false << AccessVerdict::NoRule << 6
                                 << installRule + QStringList{"!sudo rm"};
        // Only the last digit of the product differs, 210d against 210c, so a match on the vendor
        // alone would fail here.
        QTest::newRow("rule for another device")
            << packaged
            << QByteArray("ATTRS{idVendor}==\"10b4\", ATTRS{idProduct}==\"210d\", TAG+=\"uaccess\"")
            << 3600 << EACCES << true << true << false << AccessVerdict::NoRule << 6 << installRule;
        // Also the case that uses EPERM: it has to be treated as a refusal of access just like
        // EACCES, unlike EIO below.
        QTest::newRow("rule commented out")
            << packaged << "# " + SeatRule << 3600 << EPERM << true << true << false
            << AccessVerdict::NoRule << 6 << installRule;
        // An empty file in /etc hides the packaged file of the same name. The expected fragment
        // runs across a line break, which fixes the order: the mask is removed before the new rule
        // is written.
        QTest::newRow("package's rule masked from /etc")
            << "/etc/udev/rules.d/70-korl.rules" << QByteArray() << 3600 << EACCES << true << true
            << false << AccessVerdict::NoRule << 6
            << installRule + QStringList{"sudo rm -f /etc/udev/rules.d/70-korl.rules\n    echo"};
        QTest::newRow("rule installed after the plug-in")
            << packaged << SeatRule << -3600 << EACCES << true << true << false
            << AccessVerdict::RuleNotApplied << 6
            << QStringList{packaged, "после того", "udevadm control --reload-rules"};
        QTest::newRow("uaccess, no local seat")
            << packaged << SeatRule << 3600 << EACCES << false << true << false
            << AccessVerdict::NotAtSeat << 6
            << QStringList{"uaccess", "GROUP=\"plugdev\"", "sudo usermod -aG plugdev \"$USER\"",
                           "sudo groupadd -f plugdev", "войдите снова"};
        // The rule is older than the node and the user is at the seat, yet opening fails. The
        // verdict equals that of the late rule, so only the text tells the two apart.
        QTest::newRow("uaccess at the seat, node without the ACL")
            << packaged << SeatRule << 3600 << EACCES << true << true << false
            << AccessVerdict::RuleNotApplied << 6 << QStringList{"не получил прав"};
        // udev takes rule files in name order, so a tag set in 99- comes after 73-seat-late.rules
        // has already looked for it. The advice renames the file to 70-, which sorts before 73-.
        QTest::newRow("uaccess after the seat's rules")
            << "/etc/udev/rules.d/99-korl.rules" << SeatRule << 3600 << EACCES << true << true
            << false << AccessVerdict::RuleNotApplied << 6
            << QStringList{"73-seat-late.rules", "sudo mv /etc/udev/rules.d/99-korl.rules "
                                                 "/etc/udev/rules.d/70-korl.rules"};
        QTest::newRow("group rule, user not in the group")
            << "/etc/udev/rules.d/70-korl.rules" << groupRule << 3600 << EACCES << true << false
            << false << AccessVerdict::NotInGroup << 6
            << QStringList{"sudo usermod -aG " + ownGroup() + " \"$USER\"", "войдите снова"};
        // The user's membership is granted here, so the verdict must come from comparing the
        // rule's group with the node's; the text names both.
        QTest::newRow("group rule, node in another group")
            << "/etc/udev/rules.d/70-korl.rules" << plugdevRule << 3600 << EACCES << true << true
            << false << AccessVerdict::RuleNotApplied << 6
            << QStringList{"«plugdev»", "«" + ownGroup() + "»"};
        // The user is away from the seat on purpose: NotAtSeat can be reached only if the rule was
        // recognised, while a parser that missed the continuation or the letter case would give
        // NoRule.
        QTest::newRow("continued line, upper-case ids, in /lib")
            << "/lib/udev/rules.d/70-korl.rules"
            << QByteArray("KERNEL==\"hidraw*\", \\\n  ATTRS{idVendor}==\"10B4\", "
                          "ATTRS{idProduct}==\"210C\", TAG+=\"uaccess\"\n")
            << 3600 << EACCES << false << true << false << AccessVerdict::NotAtSeat << 6
            << QStringList{"/lib/udev/rules.d/70-korl.rules"};
        QTest::newRow("other error")
            << packaged << SeatRule << 3600 << EIO << true << true << false
            << AccessVerdict::OpenFailed << 6 << QStringList{QString("код %1").arg(EIO)};
    }
    void diagnosesOneModule() {
        QFETCH(QString, ruleFile);
        QFETCH(QByteArray, ruleText);
        QFETCH(int, ruleAge);
        QFETCH(int, openError);
        QFETCH(bool, atSeat);
        QFETCH(bool, inGroup);
        QFETCH(bool, held);
        QFETCH(AccessVerdict, verdict);
        QFETCH(int, outcome);
        QFETCH(QStringList, inText);

        FakeRoot fake;
        fake.addHidraw("hidraw3", ModuleId, "0003:10B4:210C.0007");
        // A device of another vendor, which must be neither listed nor opened.
        fake.addHidraw("hidraw0", "0003:0000046D:0000C52B", "0003:046D:C52B.0001");
        // Under the module's rule's name, the package's copy a file in /etc would hide.
        if (ruleFile.startsWith("/etc/"))
            fake.addRule("/usr/lib/udev/rules.d/" + QFileInfo(ruleFile).fileName(), SeatRule);
        if (!ruleFile.isEmpty())
            fake.addRule(ruleFile, ruleText, ruleAge);

        QStringList opened;
        const AccessDiagnosis d =
            diagnoseAccess(probesFor({openError, atSeat, inGroup, held}, &opened), fake.root());
        QCOMPARE(d.modules.size(), size_t(1));
        const AccessFinding& m = d.modules.front();
        // Exactly one open, and on the path under the fake root, whereas the finding below reports
        // the path as the operator knows it.
        QCOMPARE(opened, QStringList{fake.root() + "/dev/hidraw3"});
        QCOMPARE(m.devicePath, QString("/dev/hidraw3"));
        QCOMPARE(m.hidName, QString("0003:10B4:210C.0007"));
        QCOMPARE(m.serialNumber, QString("S-hidraw3"));
        QCOMPARE(m.verdict, verdict);
        QCOMPARE(int(d.outcome()), outcome);
        const QString text = d.text();
        QVERIFY2(text.startsWith("/dev/hidraw3 (0003:10B4:210C.0007): "), qPrintable(text));
        // The operator copies paths and commands from this text, so the root prefix must not show
        // up in it.
        QVERIFY2(!text.contains(fake.root()), qPrintable(text));
        for (const QString& fragment : inText)
            QVERIFY2(fragment.startsWith('!') ? !text.contains(fragment.mid(1))
                                              : text.contains(fragment),
                     qPrintable(fragment + "\n---\n" + text));
    }

    // The worst module decides: one that cannot be opened before one that is held. Nodes come
    // in number order; a device without a node is reported, not skipped.
    void severalModules() {
        FakeRoot fake;
        // Added out of order, and with numbers that sort differently as text: "hidraw10" would
        // come before "hidraw2".
        fake.addHidraw("hidraw10", ModuleId, "0003:10B4:210C.000A");
        fake.addHidraw("hidraw2", ModuleId, "0003:10B4:210C.0002");
        fake.addHidraw("hidraw4", ModuleId, "0003:10B4:210C.0004", false);
        fake.addRule("/usr/lib/udev/rules.d/70-korl.rules", SeatRule);
        AccessProbes probes = probesFor({});
        probes.isHeld = [&](const QString& path) { return path.endsWith("/hidraw10"); };

        AccessDiagnosis d = diagnoseAccess(probes, fake.root());
        QCOMPARE(d.modules.size(), size_t(3));
        QCOMPARE(d.modules[0].devicePath, QString("/dev/hidraw2"));
        QCOMPARE(d.modules[0].verdict, AccessVerdict::Usable);
        QCOMPARE(d.modules[1].devicePath, QString("/dev/hidraw4"));
        QCOMPARE(d.modules[1].verdict, AccessVerdict::NoNode);
        QCOMPARE(d.modules[2].devicePath, QString("/dev/hidraw10"));
        QCOMPARE(d.modules[2].verdict, AccessVerdict::Held);
        QVERIFY2(d.modules[2].reason.contains(QStringLiteral("другая программа")),
                 qPrintable(d.modules[2].reason));
        // One module is usable, one has no node and one is held; the missing node outweighs the
        // held one.
        QCOMPARE(d.outcome(), AccessCannotOpen);
        // Named where the system tells who holds it.
        probes.heldBy = [](const QString& path) {
            return path.endsWith("/hidraw10") ? QStringLiteral("korlctl (PID 7, пользователь ivan)")
                                              : QString();
        };
        QCOMPARE(diagnoseAccess(probes, fake.root()).modules[2].reason,
                 QStringLiteral("модулем сейчас пользуется программа korlctl (PID 7, пользователь "
                                "ivan); закройте её."));
        // Back to the unnamed wording for later calls. The JSON below is made from `d`, which was
        // taken before a holder could be named.
        probes.heldBy = nullptr;
        const QJsonObject json = d.toJson();
        QCOMPARE(json["outcome"].toInt(), int(AccessCannotOpen));
        const QJsonArray listed = json["modules"].toArray();
        QCOMPARE(listed.size(), 3);
        QCOMPARE(listed[1]["path"].toString(), QString("/dev/hidraw4"));
        QCOMPARE(listed[1]["verdict"].toString(), QString("no-node"));
        QCOMPARE(listed[1]["commands"].toArray().size(), d.modules[1].commands.size());
        QCOMPARE(listed[2]["serial"].toString(), QString("S-hidraw10"));

        QVERIFY(QDir().mkpath(fake.root() + "/dev"));
        // Once hidraw4 has its node, the held hidraw10 is the worst that remains, so the outcome
        // changes from AccessCannotOpen to AccessModuleHeld.
        QVERIFY(writeFile(fake.root() + "/dev/hidraw4", {}));
        d = diagnoseAccess(probes, fake.root());
        QCOMPARE(d.outcome(), AccessModuleHeld);
        probes.isHeld = nullptr; // the lock not checked
        QCOMPARE(diagnoseAccess(probes, fake.root()).outcome(), AccessAllUsable);
    }

    void noModuleAttached() {
        FakeRoot fake;
        fake.addHidraw("hidraw0", "0003:0000046D:0000C52B", "0003:046D:C52B.0001");
        // Shares the module's vendor but has another bus and product, so the vendor alone must not
        // make it a module.
        fake.addHidraw("hidraw1", "0005:000010B4:0000210D", "0005:10B4:210D.0002");
        const AccessDiagnosis d = diagnoseAccess(probesFor({}), fake.root());
        QVERIFY(d.modules.empty());
        QCOMPARE(d.outcome(), AccessNoneAttached);
        QVERIFY2(d.text().contains("lsusb"), qPrintable(d.text()));
        // A root without any sysfs counts as nothing attached, not as an error.
        QCOMPARE(diagnoseAccess(probesFor({}), fake.root() + "/nothing").outcome(),
                 AccessNoneAttached);
    }

    // The system's own answers, over real files: a node this user may not open, a FIFO
    // standing in for a node, the seat files, group membership.
    void systemProbes() {
        FakeRoot fake;
        const AccessProbes probes = systemAccessProbes(fake.root());
        // A temporary folder is open to its owner only. The other user needs the execute bit to
        // pass through it, or the refusal below would come from the folder instead of the node.
        QVERIFY(
            QFile::setPermissions(fake.root(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner | QFileDevice::ExeOther));

        const QString open = fake.root() + "/dev/hidraw1";
        QVERIFY(writeFile(open, {}));
        QCOMPARE(probes.openError(open), 0);
        const QString fifo = fake.root() + "/dev/hidraw2";
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // Nobody has the other end of the FIFO open, so a probe that waited for a peer would hang
        // here.
        QCOMPARE(probes.openError(fifo), 0);
        QCOMPARE(probes.openError(fake.root() + "/dev/none"), ENOENT);
        const QString closed = fake.root() + "/dev/hidraw3";
        QVERIFY(writeFile(closed, {}));
        QCOMPARE(chmod(QFile::encodeName(closed).constData(), 0600), 0);
        if (geteuid() == 0) { // root opens anything: ask as a user who does not own the node
            QCOMPARE(openAsAnotherUser(probes, closed), EACCES);
            QCOMPARE(chmod(QFile::encodeName(closed).constData(), 0666), 0);
            // The same node with mode 0666 opens, which proves that the refusal above came from
            // its mode and not from the path.
            QCOMPARE(openAsAnotherUser(probes, closed), 0);
        } else {
            // Without root the test owns the file, and mode 0600 would still let it in; mode 0
            // shuts out the owner too.
            QCOMPARE(chmod(QFile::encodeName(closed).constData(), 0), 0);
            QCOMPARE(probes.openError(closed), EACCES);
        }

        QVERIFY(!probes.atLocalSeat()); // no logind: no seats
        const QString seat = fake.root() + "/run/systemd/seats/seat0";
        // The seat exists but its active user is somebody else, so the presence of the file alone
        // must not be enough.
        QVERIFY(writeFile(
            seat, "IS_SEAT0=1\nACTIVE=c2\nACTIVE_UID=" + QByteArray::number(getuid() + 1) + "\n"));
        QVERIFY(!probes.atLocalSeat());
        QVERIFY(writeFile(
            seat, "IS_SEAT0=1\nACTIVE=c2\nACTIVE_UID=" + QByteArray::number(getuid()) + "\n"));
        // The probes were created before the seat file existed and see both versions of it, so
        // they must read it on each call.
        QVERIFY(probes.atLocalSeat());

        QVERIFY(probes.inGroup(ownGroup()));
        // A rule may give its group as a number, so both forms have to be recognised.
        QVERIFY(probes.inGroup(QString::number(getegid())));
        QVERIFY(!probes.inGroup("korl-no-such-group"));
        // Checks that the function is unset, not what it answers: the system probes leave the lock
        // unchecked, the case severalModules() ends with.
        QVERIFY(!probes.isHeld);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include has to follow
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestAccessDiagnosis)
#include "tst_accessdiagnosis.moc"
