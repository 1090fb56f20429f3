// Who holds a device node: found through /proc (a made-up one, and the real one with a child
// process holding a file), bounded, and named in plain text.

#include "DeviceHolders.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

namespace {

// A /proc of its own: processes with a name, a user and descriptors pointing where they say.
class FakeProc {
public:
    QString root() const { return m_dir.path(); }
    void addProcess(int pid, const QByteArray& name, int uid, const QStringList& targets,
                    bool readable = true) {
        const QString process = QStringLiteral("%1/%2").arg(root()).arg(pid);
        QVERIFY(QDir().mkpath(process + QStringLiteral("/fd")));
        write(process + QStringLiteral("/comm"), name + '\n');
        write(process + QStringLiteral("/status"), QByteArray("Name:\t") + name + "\nUid:\t" +
                                                       QByteArray::number(uid) + '\t' +
                                                       QByteArray::number(uid) + "\t0\t0\n");
        for (int i = 0; i < targets.size(); ++i)
            QVERIFY(QFile::link(targets[i], QStringLiteral("%1/fd/%2").arg(process).arg(i + 3)));
        if (!readable)
            QVERIFY(QFile::setPermissions(process + QStringLiteral("/fd"), {}));
    }

private:
    static void write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    QTemporaryDir m_dir;
};

QString userName(uid_t uid) {
    const passwd* entry = getpwuid(uid);
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

} // namespace

class TestDeviceHolders : public QObject {
    Q_OBJECT

private slots:
    // Only the processes with the node itself open are listed, in /proc's order, each with its
    // name and user; other entries, other files and a name that merely starts alike are not.
    void holdersOfANode() {
        FakeProc proc;
        proc.addProcess(100, "korl-configurat", 0, {"/dev/hidraw3", "/dev/null"});
        proc.addProcess(200, "bash", 0, {"/dev/hidraw30", "/dev/pts/1"});
        proc.addProcess(300, "korlctl", 0, {"/dev/hidraw3"});
        proc.addProcess(400, "unknown-uid", 999999, {"/dev/hidraw3"});
        QVERIFY(QDir().mkpath(proc.root() + "/self/fd"));
        QVERIFY(QDir().mkpath(proc.root() + "/sys"));

        std::vector<DeviceHolder> found = findDeviceHolders("/dev/hidraw3", proc.root());
        std::sort(found.begin(), found.end(),
                  [](const DeviceHolder& a, const DeviceHolder& b) { return a.pid < b.pid; });
        QCOMPARE(found.size(), size_t(3));
        QCOMPARE(found[0].pid, 100);
        QCOMPARE(found[0].program, QStringLiteral("korl-configurat"));
        QCOMPARE(found[0].user, userName(0));
        QCOMPARE(found[1].pid, 300);
        QCOMPARE(found[2].user, QStringLiteral("999999"));
        QVERIFY(findDeviceHolders("/dev/hidraw4", proc.root()).empty());
        QVERIFY(findDeviceHolders("/dev/hidraw3", proc.root() + "/none").empty());

        HolderScanLimits one;
        one.holders = 1;
        QCOMPARE(findDeviceHolders("/dev/hidraw3", proc.root(), one).size(), size_t(1));
        HolderScanLimits fewDescriptors;
        fewDescriptors.descriptors = 1; // korl-configurat's second descriptor is not looked at
        QCOMPARE(findDeviceHolders("/dev/null", proc.root(), fewDescriptors).size(), size_t(0));
    }

    // Another user's process, whose descriptors cannot be read, is passed over.
    void unreadableProcess() {
        if (geteuid() == 0)
            QSKIP("root reads every process's descriptors");
        FakeProc proc;
        proc.addProcess(100, "other", 0, {"/dev/hidraw3"}, false);
        QVERIFY(findDeviceHolders("/dev/hidraw3", proc.root()).empty());
    }

    // The real /proc: a child holding a file open is found, with its name and this user.
    void realProcess() {
        QTemporaryDir dir;
        const QString file = dir.filePath("node");
        QFile created(file);
        QVERIFY(created.open(QIODevice::WriteOnly));
        created.close();
        QProcess child;
        child.start("sh", {"-c", "exec 3<\"$0\"; exec sleep 30", file});
        QVERIFY(child.waitForStarted());
        const qint64 pid = child.processId();
        std::vector<DeviceHolder> found;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(found = findDeviceHolders(QFileInfo(file).canonicalFilePath())).empty(), 5000);
        child.kill();
        child.waitForFinished();
        QCOMPARE(found.size(), size_t(1));
        QCOMPARE(found[0].pid, pid);
        QCOMPARE(found[0].program, QStringLiteral("sleep"));
        QCOMPARE(found[0].user, userName(geteuid()));
        // This process itself, which has the file open too, is never named.
        QFile mine(file);
        QVERIFY(mine.open(QIODevice::ReadOnly));
        QVERIFY(findDeviceHolders(QFileInfo(file).canonicalFilePath()).empty());
    }

    // Names came from other programs: shown as plain, printable text.
    void text() {
        QCOMPARE(holdersText({}), QString());
        QCOMPARE(
            holdersText({{4321, "korlctl", "ivan"}, {7, "", "0"}, {8, "x", ""}}),
            QStringLiteral(
                "korlctl (PID 4321, пользователь ivan), ? (PID 7, пользователь 0), x (PID 8)"));
        const QString shown = holdersText({{1, QStringLiteral("evil\x1b[2J\u202e"), "u\n"}});
        QVERIFY2(!shown.contains(QChar(0x1b)) && !shown.contains(QChar(0x202e)) &&
                     !shown.contains(QLatin1Char('\n')),
                 qPrintable(shown));
    }
};

QTEST_GUILESS_MAIN(TestDeviceHolders)
#include "tst_deviceholders.moc"
