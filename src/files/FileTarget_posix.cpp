#include "FileTarget_posix.h"

#include "FileErrorText.h"
#include "PrintableText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace files {
namespace {

Target refused(const QString& reason) {
    Target t;
    t.kind = TargetKind::Refused;
    t.reason = reason;
    return t;
}

// The system reads a name only up to a NUL: it would name another file.
Target nulInName() {
    return refused(QStringLiteral("в имени нулевой символ"));
}

Target inherited(int fd) {
    Target t;
    t.kind = TargetKind::Stream;
    t.inheritedFd = fd;
    return t;
}

// Terminals, told apart without opening the node: opening an arbitrary device (a watchdog, a
// tape) may already do something. openStream() then checks with isatty().
bool isTerminalDevice(const struct stat& st) {
#ifdef __linux__
    const unsigned major = ::major(st.st_rdev);
    return major == 4 || major == 5 || (major >= 136 && major <= 143);
#else
    (void)st;
    return true;
#endif
}

bool isNullDevice(const struct stat& st) {
    struct stat null = {};
    return ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && st.st_rdev == null.st_rdev;
}

// Whether the kernel would refuse this link or file to another user (protected_symlinks,
// protected_regular): it belongs to neither us nor the owner of its sticky world-writable folder.
bool isForeignInSharedFolder(const QByteArray& linkPath, const struct stat& link) {
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(linkPath)).path());
    struct stat dir = {};
    if (::stat(folder.constData(), &dir) != 0)
        return true; // cannot tell: do not follow
    const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
    return shared && link.st_uid != ::geteuid() && link.st_uid != dir.st_uid;
}

Target classify(const QByteArray& native, const struct stat& st, bool output) {
    Target t;
    t.native = native;
    t.st = st;
    if (S_ISREG(st.st_mode)) {
        t.kind = TargetKind::Regular;
    } else if (S_ISFIFO(st.st_mode)) {
        t.kind = TargetKind::Stream;
    } else if (S_ISCHR(st.st_mode) && isTerminalDevice(st)) {
        t.kind = TargetKind::Stream;
    } else if (S_ISCHR(st.st_mode) && output && isNullDevice(st)) {
        t.kind = TargetKind::Stream; // a sink: nothing there to lose
    } else if (S_ISDIR(st.st_mode)) {
        return refused(QStringLiteral("это папка"));
    } else if (S_ISSOCK(st.st_mode)) {
        return refused(QStringLiteral("это сокет"));
    } else {
        return refused(QStringLiteral("это устройство, а не файл"));
    }
    return t;
}

} // namespace

Target outputTarget(const QString& path) {
    if (path == QLatin1String("-") || path == QLatin1String("/dev/stdout"))
        return inherited(STDOUT_FILENO);
    if (path == QLatin1String("/dev/stderr"))
        return inherited(STDERR_FILENO);
    if (path.contains(QChar(0)))
        return nulInName();
    const QByteArray native = QFile::encodeName(path);
    struct stat st = {};
    if (::lstat(native.constData(), &st) != 0) {
        const int code = errno;
        if (code != ENOENT)
            return refused(fileErrorText(code));
        Target t;
        t.kind = TargetKind::Missing;
        t.native = native;
        return t;
    }
    // Whatever another user put in a shared folder is theirs: writing into it would hand them
    // what we write, following it would let them pick what we overwrite.
    if (S_ISREG(st.st_mode) && isForeignInSharedFolder(native, st))
        return refused(QStringLiteral("это файл другого пользователя в общей папке"));
    if (!S_ISLNK(st.st_mode))
        return classify(native, st, true);
    if (isForeignInSharedFolder(native, st))
        return refused(
            QStringLiteral("это символическая ссылка другого пользователя в общей папке"));
    char resolved[PATH_MAX];
    if (!::realpath(native.constData(), resolved)) {
        const int code = errno;
        if (code == ENOENT)
            return refused(QStringLiteral("символическая ссылка ведёт к несуществующему файлу"));
        return refused(fileErrorText(code));
    }
    if (::lstat(resolved, &st) != 0)
        return refused(fileErrorText(errno));
    return classify(QByteArray(resolved), st, true);
}

Target inputTarget(const QString& path) {
    if (path == QLatin1String("-"))
        return inherited(STDIN_FILENO);
    if (path.contains(QChar(0)))
        return nulInName();
    const QByteArray native = QFile::encodeName(path);
    struct stat st = {};
    if (::stat(native.constData(), &st) != 0)
        return refused(fileErrorText(errno));
    return classify(native, st, false);
}

int openStream(const Target& target, int flags, int* code) {
    const bool terminal = S_ISCHR(target.st.st_mode);
    // A FIFO's open waits for the other side, as a shell redirection does; a terminal's never.
    const int fd = ::open(target.native.constData(),
                          flags | O_NOCTTY | O_CLOEXEC | (terminal ? O_NONBLOCK : 0));
    if (fd < 0) {
        *code = errno;
        return -1;
    }
    struct stat now = {};
    const bool same = ::fstat(fd, &now) == 0 && now.st_dev == target.st.st_dev &&
                      now.st_ino == target.st.st_ino &&
                      (S_ISFIFO(now.st_mode) || S_ISCHR(now.st_mode));
    const bool tty = !terminal || isNullDevice(now) || ::isatty(fd);
    if (!same || !tty) {
        ::close(fd);
        *code = same ? ENOTTY : ESTALE;
        return -1;
    }
    if (terminal) {
        const int fl = ::fcntl(fd, F_GETFL);
        if (fl >= 0)
            (void)::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    }
    return fd;
}

int openRegular(const QByteArray& native, int flags, int* code) {
    const int fd = ::open(native.constData(), flags | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        *code = errno;
        return -1;
    }
    struct stat now = {};
    if (::fstat(fd, &now) != 0 || !S_ISREG(now.st_mode)) {
        ::close(fd);
        *code = ESTALE;
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const char* data, qint64 size, int* code) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *code = errno;
            return false;
        }
        if (n == 0) {
            *code = EIO;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool closeChecked(int fd, int* code) {
    // Linux closes the descriptor even when close() fails, EINTR included: never retry.
    if (::close(fd) != 0 && errno != EINTR) {
        *code = errno;
        return false;
    }
    return true;
}

QString shownName(const QString& path, bool output) {
    if (path == QLatin1String("-"))
        return output ? QStringLiteral("стандартный вывод") : QStringLiteral("стандартный ввод");
    return printable(QDir::toNativeSeparators(path));
}

} // namespace files
