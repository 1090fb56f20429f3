// The real backend's module lock, on the module's device node: who holds it, what blocks it, and
// that nothing found elsewhere (or in the node's place) makes it wait or switches it off.
#include "HidapiBackend.h"
#include "ModuleLock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <future>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const uid_t Nobody = 65534;

HidDeviceInfo deviceAt(const QString& path) {
    HidDeviceInfo info;
    info.path = QFile::encodeName(path).toStdString();
    info.instanceId = info.path + ":0003:10B4:210C.0001";
    return info;
}

// A hidraw-like node of the test's own (the null device's numbers, another inode): flock takes
// the inode, so nothing else on the machine shares this lock.
bool makeNode(const QString& path) {
    return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
           ::chmod(QFile::encodeName(path).constData(), 0666) == 0;
}

// Another process holding an flock on `path` until it is killed.
pid_t holdInAnotherProcess(const QString& path) {
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
        const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        for (;;)
            ::pause();
    }
    char ok = 'n';
    ::close(ready[1]);
    (void)!::read(ready[0], &ok, 1);
    ::close(ready[0]);
    if (ok != 'y') {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return -1;
    }
    return child;
}

void endProcess(pid_t child) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

// The attempt runs on a thread of its own, so an open that waits fails the test instead of
// hanging it; `release` then lets such an open go.
ModuleLock::Status attempt(HidBackend& backend, const HidDeviceInfo& device,
                           std::unique_ptr<ModuleLock>* kept = nullptr, QString* detail = nullptr,
                           const QString& release = {}) {
    auto result = std::async(std::launch::async, [&] {
        ModuleLock::Status status;
        auto lock = ModuleLock::tryAcquire(backend, device, &status, detail);
        if (kept)
            *kept = std::move(lock);
        return status;
    });
    if (result.wait_for(5s) != std::future_status::ready) {
        const int fd = ::open(QFile::encodeName(release).constData(), O_WRONLY | O_NONBLOCK);
        result.wait();
        ::close(fd);
        return ModuleLock::Status(-1);
    }
    return result.get();
}

} // namespace

class TestDeviceNodeLock : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_node;

private slots:
    void initTestCase() {
        // An ordinary user reaches the nodes, as the udev rule lets operators reach the module.
        QCOMPARE(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    }

    void init() {
        m_node =
            m_dir.filePath(QStringLiteral("hidraw%1").arg(QTest::currentDataTag()).remove(' '));
        QFile::remove(m_node);
        if (!makeNode(m_node))
            QSKIP("making a device node needs root");
    }

    void exclusiveWhileHeld() {
        HidapiBackend backend(m_dir.path().toStdString());
        const HidDeviceInfo device = deviceAt(m_node);
        std::unique_ptr<ModuleLock> first;
        QCOMPARE(attempt(backend, device, &first), ModuleLock::Status::Acquired);
        QVERIFY(first);
        QCOMPARE(attempt(backend, device), ModuleLock::Status::Held);
        first.reset();
        QCOMPARE(attempt(backend, device), ModuleLock::Status::Acquired);

        // Another program's hold ends with that program, however it ends.
        const pid_t other = holdInAnotherProcess(m_node);
        QVERIFY(other > 0);
        QCOMPARE(attempt(backend, device), ModuleLock::Status::Held);
        endProcess(other);
        QCOMPARE(attempt(backend, device), ModuleLock::Status::Acquired);
    }

    // What is found under the module's path instead of its node: never waited on, never locked.
    void notTheNode_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("regular file") << "file";
        QTest::newRow("link to a node") << "link";
        QTest::newRow("nothing") << "missing";
    }

    void notTheNode() {
        QFETCH(QString, kind);
        HidapiBackend backend(m_dir.path().toStdString());
        const QString path = m_dir.filePath(QStringLiteral("planted-") + kind);
        const QByteArray native = QFile::encodeName(path);
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(native.constData(), 0666), 0);
        else if (kind == QLatin1String("file"))
            QVERIFY(QFile(path).open(QIODevice::WriteOnly));
        else if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(m_node, path));
        QString detail;
        QCOMPARE(attempt(backend, deviceAt(path), nullptr, &detail, path),
                 ModuleLock::Status::Unavailable);
        QVERIFY2(detail.contains(path), qPrintable(detail));
    }

    // Files another user leaves where locks used to live neither hold the module, nor make taking
    // it wait, nor switch the lock off. The attempt runs as an ordinary user, for whom the planted
    // files are not writable.
    void plantedLockFilesChangeNothing_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("file held by another process") << "held";
        QTest::newRow("file only its owner may write") << "private";
    }

    void plantedLockFilesChangeNothing() {
        QFETCH(QString, kind);
        if (::geteuid() != 0)
            QSKIP("planting another user's files needs root");
        QTemporaryDir planted;
        QCOMPARE(::chmod(QFile::encodeName(planted.path()).constData(), 01777), 0);
        // Older builds took their lock folder from this variable: the files go where they looked.
        qputenv("KORL_LOCK_DIR", QFile::encodeName(planted.path()));
        const HidDeviceInfo device = deviceAt(m_node);
        const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(device.path),
                                                         QCryptographicHash::Sha256)
                                    .toHex()
                                    .left(24);
        const QString old =
            planted.filePath(QStringLiteral("korl-module-%1.lock").arg(QLatin1String(hash)));
        const QByteArray native = QFile::encodeName(old);
        pid_t holder = -1;
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(native.constData(), 0644), 0);
        } else {
            QVERIFY(QFile(old).open(QIODevice::WriteOnly));
            QCOMPARE(::chmod(native.constData(), kind == QLatin1String("held") ? 0644 : 0600), 0);
            if (kind == QLatin1String("held"))
                QVERIFY((holder = holdInAnotherProcess(old)) > 0);
        }

        HidapiBackend backend(m_dir.path().toStdString());
        const pid_t child = ::fork();
        if (child == 0) {
            ::alarm(10); // an open that waits ends the child by the signal
            if (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
                ::_exit(9);
            ModuleLock::Status status;
            const auto lock = ModuleLock::tryAcquire(backend, device, &status);
            ::_exit(status == ModuleLock::Status::Acquired ? 0 : 1 + int(status));
        }
        int how = 0;
        ::waitpid(child, &how, 0);
        if (holder > 0)
            endProcess(holder);
        qunsetenv("KORL_LOCK_DIR");
        QVERIFY2(WIFEXITED(how), "taking the lock waited until the alarm");
        QCOMPARE(WEXITSTATUS(how), 0);
    }
};

QTEST_GUILESS_MAIN(TestDeviceNodeLock)
#include "tst_devicenodelock.moc"
