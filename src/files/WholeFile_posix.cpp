#include "OutputFiles.h"

#include "FileErrorText.h"
#include "FileTarget_posix.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace files;

namespace {

QString writeFailed(const QString& path, const QString& reason) {
    return QStringLiteral("Не удалось записать «%1»: %2").arg(shownName(path, true), reason);
}

QString readFailed(const QString& path, const QString& reason) {
    return QStringLiteral("Не удалось прочитать «%1»: %2").arg(shownName(path, false), reason);
}

bool writeStream(const Target& target, const QByteArray& bytes, int* code) {
    if (target.inheritedFd >= 0)
        return writeAll(target.inheritedFd, bytes.constData(), bytes.size(), code);
    const int fd = openStream(target, O_WRONLY, code);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, bytes.constData(), bytes.size(), code);
    int closeCode = 0;
    const bool closed = closeChecked(fd, &closeCode);
    if (written && !closed)
        *code = closeCode;
    return written && closed;
}

// The new content goes to a file of its own beside the old one and is renamed over it only once
// it is all on the disk: a full disk or a crash leaves the old file as it was.
bool replaceRegular(const Target& target, const QByteArray& bytes, int* code) {
    const QFileInfo info(QFile::decodeName(target.native));
    const QByteArray folder = QFile::encodeName(info.path());
    const QByteArray name = QFile::encodeName(info.fileName());
    // The folder is held open, so the temporary file and the rename stay in the same one.
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        *code = errno;
        return false;
    }
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = '.' + name + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36) +
               ".tmp";
        // 0666 through the umask, as a new file would get; an existing file's mode is kept below.
        fd = ::openat(dir, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        *code = errno;
        ::close(dir);
        return false;
    }
    if (target.kind == TargetKind::Regular) {
        // Owner first: a change of owner clears set-id bits that the mode then puts back. Only
        // root may give a file away; others keep the file as theirs, as any editor would.
        if (target.st.st_uid != ::geteuid() || target.st.st_gid != ::getegid())
            (void)::fchown(fd, target.st.st_uid, target.st.st_gid);
        (void)::fchmod(fd, target.st.st_mode & 07777);
    }
    bool ok = writeAll(fd, bytes.constData(), bytes.size(), code);
    if (ok && ::fsync(fd) != 0) {
        *code = errno;
        ok = false;
    }
    int closeCode = 0;
    if (!closeChecked(fd, &closeCode) && ok) {
        *code = closeCode;
        ok = false;
    }
    // renameat replaces the name itself: a link planted there since is replaced, never followed.
    if (ok && ::renameat(dir, temp.constData(), dir, name.constData()) != 0) {
        *code = errno;
        ok = false;
    }
    if (ok)
        (void)::fsync(dir); // the rename on the disk too; the new content is in place either way
    else
        (void)::unlinkat(dir, temp.constData(), 0);
    ::close(dir);
    return ok;
}

} // namespace

bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error) {
    const Target target = outputTarget(path);
    int code = 0;
    bool ok = false;
    switch (target.kind) {
    case TargetKind::Refused:
        *error = writeFailed(path, target.reason);
        return false;
    case TargetKind::Stream:
        ok = writeStream(target, bytes, &code);
        break;
    case TargetKind::Missing:
    case TargetKind::Regular:
        ok = replaceRegular(target, bytes, &code);
        break;
    }
    if (!ok)
        *error = writeFailed(path, fileErrorText(code));
    return ok;
}

bool readInputFile(const QString& path, qint64 maxBytes, QByteArray* bytes, QString* error) {
    const Target target = inputTarget(path);
    if (target.kind == TargetKind::Refused) {
        *error = readFailed(path, target.reason);
        return false;
    }
    if (target.kind == TargetKind::Regular && target.st.st_size > maxBytes) {
        *error = readFailed(path, QStringLiteral("файл больше %1 байт").arg(maxBytes));
        return false;
    }
    int code = 0;
    int fd = target.inheritedFd;
    if (fd < 0) {
        fd = target.kind == TargetKind::Regular ? openRegular(target.native, O_RDONLY, &code)
                                                : openStream(target, O_RDONLY, &code);
        if (fd < 0) {
            *error = readFailed(path, fileErrorText(code));
            return false;
        }
    }
    QByteArray data;
    char chunk[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            code = errno;
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (data.size() + n > maxBytes) {
            *error = readFailed(path, QStringLiteral("файл больше %1 байт").arg(maxBytes));
            if (fd != target.inheritedFd)
                ::close(fd);
            return false;
        }
        data.append(chunk, n);
    }
    if (fd != target.inheritedFd)
        ::close(fd); // read only: nothing of ours is lost if this fails
    if (!ok) {
        *error = readFailed(path, fileErrorText(code));
        return false;
    }
    *bytes = data;
    return true;
}
