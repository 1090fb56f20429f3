// Files for people: what each kind of target gets on a write, a read and an append, and that a
// failure never costs the old content.
#include "OutputFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// A missing or unreadable file gives a marker text and not an empty array, so a comparison with an
// empty file cannot pass by mistake and a failure shows why.
QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// A failed check in here leaves only this helper. The calling test is marked as failed but runs on
// to its next line.
void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Every name in the folder: a failed replace must leave no temporary file behind.
QStringList namesIn(const QString& dir) {
    // Hidden brings in names that begin with a dot, System brings in FIFOs, sockets and broken
    // links. Sorting by name lets the result be compared with a fixed list.
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

mode_t modeOf(const QString& path) {
    struct stat st = {};
    // lstat does not follow a link, so a symlink is reported as a link and not as its target. On
    // failure the mode is 0, which none of the S_IS* checks accepts.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// Puts another descriptor in place of standard output (or input) for the scope.
class Redirect {
public:
    // The old descriptor is duplicated before anything replaces it. The flush sends text that
    // stdio still buffers to its old destination, otherwise it could turn up in the pipe a test
    // reads back. A negative replacement leaves the descriptor closed.
    Redirect(int which, int replacement) : m_which(which), m_saved(::dup(which)) {
        std::fflush(stdout);
        if (replacement >= 0)
            ::dup2(replacement, which);
        else
            ::close(which);
    }
    // Putting the saved descriptor back also closes the replacement's duplicate. For a pipe this
    // matters: the reader sees the end only once each writing descriptor is gone.
    ~Redirect() {
        ::dup2(m_saved, m_which);
        ::close(m_saved);
    }

private:
    int m_which;
    int m_saved;
};

// A file size limit for the scope, with the signal that enforces it ignored so writes fail.
class SizeLimit {
public:
    // The limit holds for the whole process, so the scope should enclose only the calls that are
    // meant to fail.
    explicit SizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        // By default this signal ends the process. With it ignored, a write past the limit returns
        // an error that the code under test can report.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = m_saved;
        // Only the soft limit changes. The hard limit stays as it was, so the destructor can raise
        // the soft one again without special rights.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back first and the signal handler second, so the signal's default action is
    // never in force together with the small limit.
    ~SizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    struct rlimit m_saved = {};
    void (*m_handler)(int) = nullptr;
};

// Reads until the end of the data or an error. On a blocking pipe the caller must first close all
// writing ends, or the last read waits for ever. On a non-blocking descriptor an empty pipe ends
// the loop too.
QByteArray drain(int fd) {
    QByteArray all;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        all.append(buf, int(n));
    return all;
}

// Each value stands for one situation that writeTargets() sets up. A new one needs a row in
// writeTargets_data() and a case in the switch, which has no default branch.
enum class Target {
    NewName,
    Regular,
    OwnLink,
    DanglingLink,
    Folder,
    DeviceNode,
    NullDevice,
    Socket,
    Fifo,
    Dash,
    DevStdout,
    DashIntoFullDevice,
    DashClosed,
    SizeLimitReached,
    FullFilesystem,
    ForeignLinkInStickyFolder,
    OwnLinkInStickyFolder,
    ForeignFileInStickyFolder,
};

} // namespace

// Lets the test table carry the enum as a column type. The macro has to stand at global scope, so
// it follows the end of the unnamed namespace.
Q_DECLARE_METATYPE(Target)

class TestOutputFiles : public QObject {
    Q_OBJECT

private slots:
    // The second column is the result writeWholeFile() must return. It also selects the checks
    // after the switch: the error text for a refusal, leftover temporary files for a success.
    void writeTargets_data() {
        QTest::addColumn<Target>("target");
        QTest::addColumn<bool>("written");
        QTest::newRow("new name") << Target::NewName << true;
        QTest::newRow("regular file") << Target::Regular << true;
        QTest::newRow("own symlink to a regular file") << Target::OwnLink << true;
        QTest::newRow("dangling symlink") << Target::DanglingLink << false;
        QTest::newRow("folder") << Target::Folder << false;
        QTest::newRow("device node") << Target::DeviceNode << false;
        // /dev/null and /dev/full are both character devices, yet the first must be accepted and
        // the second refused, so the file type alone does not decide.
        QTest::newRow("/dev/null") << Target::NullDevice << true;
        QTest::newRow("socket") << Target::Socket << false;
        QTest::newRow("FIFO") << Target::Fifo << true;
        QTest::newRow("- into a pipe") << Target::Dash << true;
        QTest::newRow("/dev/stdout into a pipe") << Target::DevStdout << true;
        QTest::newRow("- into /dev/full") << Target::DashIntoFullDevice << false;
        QTest::newRow("- closed") << Target::DashClosed << false;
        QTest::newRow("file size limit") << Target::SizeLimitReached << false;
        QTest::newRow("full filesystem") << Target::FullFilesystem << false;
        QTest::newRow("another user's link in a sticky folder")
            << Target::ForeignLinkInStickyFolder << false;
        QTest::newRow("own link in a sticky folder") << Target::OwnLinkInStickyFolder << true;
        QTest::newRow("another user's file in a sticky folder")
            << Target::ForeignFileInStickyFolder << false;
    }

    // Each case prepares its target, makes one write and checks what is left at the path. The
    // checks shared by the cases, on the result and the message, follow the switch.
    void writeTargets() {
        QFETCH(Target, target);
        QFETCH(bool, written);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QByteArray old = "old content\n";
        // 12 bytes repeated 50 times make 600 bytes. That fits into a pipe's buffer, so the pipe
        // and FIFO cases can write everything first and read it back afterwards on the same
        // thread.
        const QByteArray fresh = QByteArray("new content\n").repeated(50);
        const QString file = tmp.filePath(QStringLiteral("profile.json"));
        QString path = file;
        QString error;
        bool ok = false;
        switch (target) {
        case Target::NewName:
            ok = writeWholeFile(path, fresh, &error);
            QCOMPARE(contentOf(file), fresh);
            break;
        case Target::Regular:
            put(file, old);
            QVERIFY(QFile::setPermissions(file,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
            ok = writeWholeFile(path, fresh, &error);
            QCOMPARE(contentOf(file), fresh);
            // The owner may read and write and the group may read, which is 0640. New content must
            // not reset these bits to the defaults of a newly created file. The mask drops the
            // file type from the mode.
            QCOMPARE(modeOf(file) & 0777, mode_t(0640));
            break;
        case Target::OwnLink:
        case Target::DanglingLink:
            path = tmp.filePath(QStringLiteral("link.json"));
            if (target == Target::OwnLink)
                put(file, old);
            QVERIFY(QFile::link(file, path));
            ok = writeWholeFile(path, fresh, &error);
            // The link itself must survive: new content belongs in the file it points to, not in a
            // regular file that takes the link's place.
            QVERIFY(S_ISLNK(modeOf(path)));
            // One check serves both cases. Behind the own link the file exists and the write
            // succeeds; behind the dangling link the write fails and must not have created the
            // missing file.
            QCOMPARE(QFileInfo::exists(file), ok);
            if (ok)
                QCOMPARE(contentOf(file), fresh);
            break;
        case Target::Folder:
            path = tmp.path();
            ok = writeWholeFile(path, fresh, &error);
            QVERIFY(S_ISDIR(modeOf(path)));
            break;
        case Target::DeviceNode:
            // Replacing it would turn the device into a regular file (as root, for everyone).
            path = QStringLiteral("/dev/full");
            ok = writeWholeFile(path, fresh, &error);
            QVERIFY(S_ISCHR(modeOf(path)));
            break;
        case Target::NullDevice:
            path = QStringLiteral("/dev/null");
            ok = writeWholeFile(path, fresh, &error);
            QVERIFY(S_ISCHR(modeOf(path)));
            break;
        case Target::Socket: {
            const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr = {};
            addr.sun_family = AF_UNIX;
            const QByteArray native = QFile::encodeName(file);
            // The strict comparison leaves room for the terminating zero, which the zeroed
            // structure already holds. A very long temporary folder name fails here and does not
            // overrun the array.
            QVERIFY(size_t(native.size()) < sizeof addr.sun_path);
            std::copy(native.begin(), native.end(), addr.sun_path);
            // Binding creates the socket node in the folder. Closing the descriptor later does not
            // remove the node, so its type can still be checked after the write.
            QCOMPARE(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
            ok = writeWholeFile(path, fresh, &error);
            ::close(s);
            QVERIFY(S_ISSOCK(modeOf(file)));
            break;
        }
        case Target::Fifo: {
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
            // The reading end is open already, so the write's open does not wait.
            const int reader = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK);
            QVERIFY(reader >= 0);
            ok = writeWholeFile(path, fresh, &error);
            // The FIFO must pass on exactly the bytes written. Since the reader is non-blocking,
            // this returns even if a writing end were still open.
            QCOMPARE(drain(reader), fresh);
            ::close(reader);
            QVERIFY(S_ISFIFO(modeOf(file)));
            break;
        }
        case Target::Dash:
        case Target::DevStdout: {
            path = target == Target::Dash ? QStringLiteral("-") : QStringLiteral("/dev/stdout");
            int pipe[2];
            QCOMPARE(::pipe(pipe), 0);
            {
                // The inner block puts standard output back before pipe[1] is closed. Only then
                // are both writing descriptors gone and drain() can reach the end.
                Redirect out(STDOUT_FILENO, pipe[1]);
                ok = writeWholeFile(path, fresh, &error);
            }
            ::close(pipe[1]);
            QCOMPARE(drain(pipe[0]), fresh);
            ::close(pipe[0]);
            break;
        }
        case Target::DashIntoFullDevice: {
            path = QStringLiteral("-");
            const int full = ::open("/dev/full", O_WRONLY);
            QVERIFY(full >= 0);
            {
                // /dev/full opens normally and fails each write for lack of space, so the error
                // has to be noticed when the data goes out, not when the target is opened.
                Redirect out(STDOUT_FILENO, full);
                ok = writeWholeFile(path, fresh, &error);
            }
            ::close(full);
            QVERIFY2(error.contains(QStringLiteral("нет места")), qPrintable(error));
            break;
        }
        case Target::DashClosed: {
            path = QStringLiteral("-");
            // While descriptor 1 is closed, the next file the process opens gets that number. The
            // redirect lasts until the end of this case, so the checks after the switch have
            // standard output again.
            Redirect out(STDOUT_FILENO, -1);
            ok = writeWholeFile(path, fresh, &error);
            break;
        }
        case Target::SizeLimitReached:
        case Target::FullFilesystem: {
            QString folder = tmp.path();
            if (target == Target::FullFilesystem) {
                // A skip leaves the test function for this row only. The size limit row shares the
                // code but needs no root rights.
                if (::geteuid() != 0)
                    QSKIP("mounting a small filesystem needs root");
                folder = tmp.filePath(QStringLiteral("small"));
                QVERIFY(QDir().mkdir(folder));
                if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                            "size=64k") != 0)
                    QSKIP("cannot mount a small filesystem here");
            }
            path = QDir(folder).filePath(QStringLiteral("profile.json"));
            put(path, old);
            // 256 KiB exceeds both the 4096 byte limit and the 64k filesystem, while the 12 bytes
            // of old content fit in each. The write therefore starts and fails part-way.
            const QByteArray big(256 * 1024, 'x');
            {
                // In the full filesystem case the limit is lifted as far as the hard limit allows,
                // leaving the filesystem's own size to stop the write.
                SizeLimit limit(target == Target::SizeLimitReached ? 4096 : RLIM_INFINITY);
                ok = writeWholeFile(path, big, &error);
            }
            // Content and names are collected before the unmount, because afterwards the path
            // shows the empty folder below the mount. They are compared after it, because a failed
            // comparison returns at once and would leave the filesystem mounted.
            const QByteArray kept = contentOf(path);
            const QStringList names = namesIn(folder);
            if (target == Target::FullFilesystem)
                ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
            QCOMPARE(kept, old);
            QCOMPARE(names, QStringList{QStringLiteral("profile.json")});
            break;
        }
        case Target::ForeignLinkInStickyFolder:
        case Target::OwnLinkInStickyFolder: {
            // Root writing through a link another user planted in /tmp must not overwrite the
            // root-only file it points to.
            if (::geteuid() != 0)
                QSKIP("a link owned by another user needs root to make");
            const QString shared = tmp.filePath(QStringLiteral("shared"));
            QVERIFY(QDir().mkdir(shared));
            // World-writable with the sticky bit, the mode /tmp usually has: anyone may create
            // names, but only an owner or root may remove them.
            QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
            put(file, old);
            QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
            path = QDir(shared).filePath(QStringLiteral("report.json"));
            QVERIFY(QFile::link(file, path));
            // Changing the owner of the link itself, not of the file behind it, is the only
            // difference between the two cases.
            if (target == Target::ForeignLinkInStickyFolder)
                QCOMPARE(::lchown(QFile::encodeName(path).constData(), 65534, 65534), 0);
            ok = writeWholeFile(path, fresh, &error);
            // The file behind the link must be either fully replaced or untouched, in agreement
            // with the reported result.
            QCOMPARE(contentOf(file), ok ? fresh : old);
            QVERIFY(S_ISLNK(modeOf(path)));
            break;
        }
        case Target::ForeignFileInStickyFolder: {
            // Another user's file, readable to all, waiting where root is about to write.
            if (::geteuid() != 0)
                QSKIP("a file owned by another user needs root to make");
            const QString shared = tmp.filePath(QStringLiteral("shared"));
            QVERIFY(QDir().mkdir(shared));
            QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
            path = QDir(shared).filePath(QStringLiteral("report.json"));
            put(path, old);
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
            ok = writeWholeFile(path, fresh, &error);
            // Permission bits do not hold root back, so the unchanged content shows that the
            // refusal does not rest on them.
            QCOMPARE(contentOf(path), old);
            break;
        }
        }
        QCOMPARE(ok, written);
        if (!written) {
            QVERIFY2(error.startsWith(QStringLiteral("Не удалось записать")), qPrintable(error));
            if (path != QLatin1String("-"))
                QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
        }
        // Only targets inside the temporary folder are searched, since "-" and the device paths
        // have no folder of their own here. The names differ from case to case, so the check looks
        // for ".tmp" and not for an exact list.
        if (written && path.startsWith(tmp.path()))
            QVERIFY2(!namesIn(QFileInfo(path).path()).join(' ').contains(QLatin1String(".tmp")),
                     qPrintable(namesIn(QFileInfo(path).path()).join(' ')));
    }

    // The content is 16 bytes long, so a limit of 100 lets it through and a limit of 10 must
    // refuse it. A source is a name in the temporary folder, an absolute path, or "-" for standard
    // input.
    void readSources_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("read");
        QTest::newRow("regular file") << "file" << qint64(100) << true;
        QTest::newRow("regular file over the limit") << "file" << qint64(10) << false;
        QTest::newRow("FIFO") << "fifo" << qint64(100) << true;
        QTest::newRow("FIFO over the limit") << "fifo" << qint64(10) << false;
        QTest::newRow("- from a pipe") << "-" << qint64(100) << true;
        QTest::newRow("folder") << "folder" << qint64(100) << false;
        // This device never reports an end, so a read without a bound would not return.
        QTest::newRow("endless device") << "/dev/zero" << qint64(100) << false;
        QTest::newRow("missing file") << "missing" << qint64(100) << false;
    }

    void readSources() {
        QFETCH(QString, source);
        QFETCH(qint64, limit);
        QFETCH(bool, read);
        QTemporaryDir tmp;
        const QByteArray content = "{\"settings\": 1}\n";
        QString path = source.startsWith(QLatin1Char('/')) ? source : tmp.filePath(source);
        std::thread writer;
        int pipe[2] = {-1, -1};
        if (source == QLatin1String("file")) {
            put(path, content);
        } else if (source == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(path));
        } else if (source == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            // Opening a FIFO for writing waits until someone opens it for reading, so the writer
            // needs a thread of its own while this one calls readInputFile(). It captures copies
            // and shares no data with the test.
            writer = std::thread([native = QFile::encodeName(path), content] {
                const int fd = ::open(native.constData(), O_WRONLY);
                if (fd >= 0) {
                    (void)!::write(fd, content.constData(), size_t(content.size()));
                    ::close(fd);
                }
            });
        } else if (source == QLatin1String("-")) {
            path = source;
            QCOMPARE(::pipe(pipe), 0);
            // The 16 bytes fit into the pipe's buffer, so no thread is needed. With the writing
            // end closed next, the reader gets the content and then the end.
            QCOMPARE(::write(pipe[1], content.constData(), size_t(content.size())),
                     ssize_t(content.size()));
            ::close(pipe[1]);
        }
        QByteArray bytes;
        QString error;
        bool ok;
        if (pipe[0] >= 0) {
            Redirect in(STDIN_FILENO, pipe[0]);
            ok = readInputFile(path, limit, &bytes, &error);
            ::close(pipe[0]);
        } else {
            ok = readInputFile(path, limit, &bytes, &error);
        }
        // Only the FIFO rows start a thread. It is joined before the result is checked, because a
        // failed check returns and destroying a thread that is still joinable ends the program.
        if (writer.joinable()) {
            // A writer still waiting for a reader is let go.
            const int release = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
            // The extra reading end stays open until the join, so a writer it lets through still
            // has a reader while it writes.
            writer.join();
            ::close(release);
        }
        QCOMPARE(ok, read);
        if (read) {
            QCOMPARE(bytes, content);
        } else {
            QVERIFY2(error.startsWith(QStringLiteral("Не удалось прочитать")), qPrintable(error));
            QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
        }
    }

    void recordsKeepOneHeaderAcrossOpens() {
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("units.csv"));
        QString error;
        // The first round creates the file and writes the header; the second finds the header and
        // adds only its row.
        for (const QByteArray& row : {QByteArray("1,a\n"), QByteArray("2,b\n")}) {
            RecordFile records;
            QVERIFY2(records.open(path, "number,name\n", &error), qPrintable(error));
            QVERIFY2(records.append(row, &error), qPrintable(error));
            // The size on disk must match right after an append, so a record may not linger in a
            // buffer. It is 12 + 4 = 16 bytes in the first round and 20 in the second.
            QCOMPARE(records.size(), QFileInfo(path).size());
            QVERIFY2(records.close(&error), qPrintable(error));
        }
        QCOMPARE(contentOf(path), QByteArray("number,name\n1,a\n2,b\n"));
    }

    void recordsHeaderCheck_data() {
        QTest::addColumn<QByteArray>("existing");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("opened");
        QTest::newRow("same header") << QByteArray("n,v\n1,2\n") << QByteArray("n,v\n") << true;
        QTest::newRow("same header, CRLF")
            << QByteArray("n,v\r\n1,2\r\n") << QByteArray("n,v\n") << true;
        QTest::newRow("other header") << QByteArray("x,y\n1,2\n") << QByteArray("n,v\n") << false;
        // The whole first line has to match: "n,v" is how "n,v,w" begins, but the columns differ.
        QTest::newRow("header a prefix of the first line")
            << QByteArray("n,v,w\n1,2,3\n") << QByteArray("n,v\n") << false;
        // An empty header means there is nothing to compare or to add, so a file of plain lines
        // opens as it is.
        QTest::newRow("no header, lines kept") << QByteArray("{\"a\":1}\n") << QByteArray() << true;
        QTest::newRow("empty file gets the header") << QByteArray() << QByteArray("n,v\n") << true;
    }

    void recordsHeaderCheck() {
        QFETCH(QByteArray, existing);
        QFETCH(QByteArray, header);
        QFETCH(bool, opened);
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("records"));
        put(path, existing);
        RecordFile records;
        QString error;
        QCOMPARE(records.open(path, header, &error), opened);
        QCOMPARE(records.isOpen(), opened);
        // Closing must succeed even after a refused open.
        QVERIFY(records.close(&error));
        // Only an empty file changes, by gaining the header. A refused file, and one with CRLF
        // line ends, stays the same byte for byte.
        QCOMPARE(contentOf(path), existing.isEmpty() ? header : existing);
        if (!opened)
            QVERIFY2(error.contains(path), qPrintable(error));
    }

    // Written piece by piece, a file keeps its old content until commit(): also when the writer
    // is abandoned or a piece fails part-way, and then no temporary file is left.
    void piecesReplaceOnlyAtCommit() {
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("ledger.csv"));
        const QStringList alone = {QStringLiteral("ledger.csv")};
        put(path, "old\n");
        const QByteArray piece = QByteArray(10000, 'x') + '\n'; // twenty: several buffers' worth
        QString error;
        {
            WholeFileWriter abandoned;
            QVERIFY(abandoned.open(path, &error));
            for (int i = 0; i < 20; ++i)
                QVERIFY(abandoned.write(piece, &error));
            // About 200 kB have been handed over by now, and a reader of the path still sees the
            // old content.
            QCOMPARE(contentOf(path), QByteArray("old\n"));
        }
        // Checked after the block, because it is the destructor that drops the uncommitted data.
        QCOMPARE(namesIn(tmp.path()), alone);
        {
            WholeFileWriter limited;
            QVERIFY(limited.open(path, &error));
            // Each piece is 10001 bytes, so nine make 90009 and the tenth crosses the limit.
            SizeLimit limit(100000);
            bool ok = true;
            for (int i = 0; ok && i < 20; ++i)
                ok = limited.write(piece, &error);
            // With buffering the failure may surface in a later write or only at the commit;
            // either is accepted, as long as one of them reports it.
            QVERIFY(!ok || !limited.commit(&error));
            QVERIFY2(error.contains(path), qPrintable(error));
            // Once a piece has failed, the writer must refuse everything after it, or a commit
            // could put a file with a gap in place of the old one.
            QVERIFY(!limited.write(piece, &error) && !limited.commit(&error));
            QCOMPARE(contentOf(path), QByteArray("old\n"));
            // The writer still exists here, so the failure itself must have removed the temporary
            // file, not the destructor.
            QCOMPARE(namesIn(tmp.path()), alone);
        }
        WholeFileWriter writer;
        QVERIFY(writer.open(path, &error));
        QByteArray whole;
        for (int i = 0; i < 20; ++i) {
            // The leading number makes each piece different, so a lost, repeated or swapped piece
            // shows in the comparison.
            const QByteArray numbered = QByteArray::number(i) + piece;
            QVERIFY(writer.write(numbered, &error));
            whole += numbered;
        }
        QVERIFY2(writer.commit(&error), qPrintable(error));
        QCOMPARE(contentOf(path), whole);
        QCOMPARE(namesIn(tmp.path()), alone);
    }

    // The file holds 16 bytes before the failure and the limit is 21, so 5 of the 16 bytes of the
    // next record fit. Those must be cut off again, and the same object must accept a further
    // record once the limit is gone.
    void failedAppendLeavesNoPartialRecord() {
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("units.csv"));
        RecordFile records;
        QString error;
        QVERIFY(records.open(path, "number,name\n", &error));
        QVERIFY(records.append("1,a\n", &error));
        const QByteArray before = contentOf(path);
        {
            // Room for part of the record only.
            SizeLimit limit(rlim_t(before.size() + 5));
            QVERIFY(!records.append("2,a longer name\n", &error));
        }
        QVERIFY2(error.contains(path), qPrintable(error));
        QCOMPARE(contentOf(path), before);
        QCOMPARE(records.size(), qint64(before.size()));
        QVERIFY(records.append("3,c\n", &error));
        QVERIFY(records.close(&error));
        QCOMPARE(contentOf(path), before + "3,c\n");
    }

    void recordsToStreams() {
        int pipe[2];
        QCOMPARE(::pipe(pipe), 0);
        QString error;
        {
            Redirect out(STDOUT_FILENO, pipe[1]);
            RecordFile records;
            QVERIFY(records.open(QStringLiteral("-"), "n,v\n", &error));
            QVERIFY(records.append("1,2\n", &error));
            // A stream has no file size to ask for, so size() has to count what was written: 4
            // bytes of header and 4 of record.
            QCOMPARE(records.size(), qint64(8));
            QVERIFY(records.close(&error));
        }
        ::close(pipe[1]);
        QCOMPARE(drain(pipe[0]), QByteArray("n,v\n1,2\n"));
        ::close(pipe[0]);

        const int full = ::open("/dev/full", O_WRONLY);
        // The redirect holds its own duplicate, so the first descriptor can be closed at once. It
        // is declared before the records object and therefore outlives it.
        Redirect out(STDOUT_FILENO, full);
        ::close(full);
        RecordFile records;
        // The header goes out during open(), so a full target is reported there and not at the
        // first append.
        QVERIFY(!records.open(QStringLiteral("-"), "n,v\n", &error));
        QVERIFY2(error.contains(QStringLiteral("нет места")), qPrintable(error));
    }

    void recordsRefuseWhatWritesRefuse() {
        // The same rules as for whole files: a device node is never appended to.
        RecordFile records;
        QString error;
        QVERIFY(!records.open(QStringLiteral("/dev/full"), "n,v\n", &error));
        QVERIFY(!records.isOpen());
        QVERIFY2(error.contains(QStringLiteral("/dev/full")), qPrintable(error));
    }
};

// The tests need no window, so this main creates only a core application and runs without a
// display.
QTEST_GUILESS_MAIN(TestOutputFiles)
#include "tst_outputfiles.moc"
