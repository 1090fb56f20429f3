// The socket's folder: made 0700 when missing, refused when another user's, open to others or
// not a folder.
#include "LocalAccess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// Checks on the real file system which folders prepareSocketFolder accepts for a socket. A missing
// one must be made, with access for its owner alone; one that exists with a wrong mode, kind or
// owner must be refused, with an error that names it. Each row of the table sets up one such
// fault.
class TestSocketFolder : public QObject {
    Q_OBJECT
private slots:
    void madeWhenMissing() {
        QTemporaryDir root;
        const QString folder = root.path() + "/korl";
        QString error;
        QVERIFY2(service::prepareSocketFolder(folder + "/service.sock", &error), qPrintable(error));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
        // The mask drops the file type from st_mode and keeps the permission bits with setuid,
        // setgid and sticky.
        QCOMPARE(int(st.st_mode & 07777), 0700);
    }

    void refused_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("group may enter") << "0750";
        QTest::newRow("world may enter") << "0701";
        // The target is a good folder of the same user, so the link alone is the ground for
        // refusal.
        QTest::newRow("a link to our own folder") << "link";
        QTest::newRow("a file") << "file";
        QTest::newRow("another user's") << "nobody";
    }
    void refused() {
        QFETCH(QString, kind);
        QTemporaryDir root;
        const QString folder = root.path() + "/korl";
        const QByteArray path = QFile::encodeName(folder);
        if (kind == "link") {
            QVERIFY(QDir().mkdir(root.path() + "/real"));
            QVERIFY(QFile::link(root.path() + "/real", folder));
        } else if (kind == "file") {
            QFile f(folder);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (kind == "nobody") {
            if (::geteuid() != 0)
                QSKIP("needs root to give the folder to another user");
            // Mode 0700 is right, which leaves the owner as the only fault.
            QCOMPARE(::mkdir(path.constData(), 0700), 0);
            const struct passwd* nobody = ::getpwnam("nobody");
            QVERIFY(nobody);
            QCOMPARE(::chown(path.constData(), nobody->pw_uid, nobody->pw_gid), 0);
        } else {
            QCOMPARE(::mkdir(path.constData(), 0700), 0);
            // mkdir's mode is cut by the umask, so chmod sets the exact bits. The row's name is
            // read as octal: "0750" gives rwxr-x---.
            QCOMPARE(::chmod(path.constData(), mode_t(kind.toInt(nullptr, 8))), 0);
        }
        QString error;
        QVERIFY(!service::prepareSocketFolder(folder + "/service.sock", &error));
        QVERIFY(error.contains(folder));
    }
};

QTEST_GUILESS_MAIN(TestSocketFolder)
#include "tst_socketfolder.moc"
