// Windows: a program holding a module's lock is named by another that finds the module taken,
// through the record it keeps beside the lock; the record goes with the lock. The holder is this
// suite itself, started again as a child with `-hold PATH`.

#include "DeviceHolders.h"
#include "DeviceNodeLock.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <cstdio>
#include <cstring>

namespace {

const QString ModulePath =
    QStringLiteral("\\\\?\\hid#vid_10b4&pid_210c#test-holder-record#{4d1e55b2}");

// The child: takes the lock, says so, and holds it until its standard input ends.
int holdUntilInputEnds(const char* path) {
    HidDeviceInfo info;
    info.path = path;
    HidLockStatus status = HidLockStatus::Unavailable;
    const auto lock = lockDeviceNode(info, &status, nullptr);
    if (!lock)
        return 1;
    std::puts("held");
    std::fflush(stdout);
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
    }
    return 0;
}

} // namespace

class TestHolderRecord : public QObject {
    Q_OBJECT

private slots:
    void holderIsNamedWhileItHoldsTheLock() {
        QVERIFY(findDeviceHolders(ModulePath).empty());
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-hold"), ModulePath});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForReadyRead(20000));
        QCOMPARE(child.readLine().trimmed(), QByteArray("held"));

        // Another program finds it taken, and by whom; the path's case does not matter.
        HidDeviceInfo info;
        info.path = ModulePath.toUpper().toStdString();
        HidLockStatus status = HidLockStatus::Unavailable;
        QVERIFY(!lockDeviceNode(info, &status, nullptr));
        QCOMPARE(status, HidLockStatus::Held);
        const std::vector<DeviceHolder> found = findDeviceHolders(ModulePath.toUpper());
        QCOMPARE(found.size(), size_t(1));
        QCOMPARE(found[0].pid, child.processId());
        QCOMPARE(found[0].program.toLower(),
                 QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLower());

        child.closeWriteChannel();
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitCode(), 0);
        QVERIFY(findDeviceHolders(ModulePath).empty());
        QVERIFY(lockDeviceNode(info, &status, nullptr));
    }
};

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "-hold") == 0)
        return holdUntilInputEnds(argv[2]);
    QCoreApplication app(argc, argv);
    TestHolderRecord test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_holderrecord.moc"
