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

} // namespace

// A stream is written as the bytes come; a regular file's new content goes to a file of its own
// beside the old one and is renamed over it only once it is all on the disk: a full disk or a
// crash leaves the old file as it was.
struct WholeFileWriter::Impl {
    QString path;
    Target target;
    int fd = -1;
    bool ownFd = false;  // not an inherited descriptor: ours to close
    int dir = -1;        // a regular file's folder, held open so that the rename stays in it
    QByteArray temp;     // the temporary file's name in `dir`
    QByteArray name;     // the file's own name in `dir`
    QByteArray pending;  // not written yet
    bool failed = false; // after a failure nothing more is taken
    bool done = false;

    ~Impl() { discard(); }

    bool fail(QString* error, int code) {
        discard();
        failed = true;
        *error = writeFailed(path, fileErrorText(code));
        return false;
    }

    // Closes what is open; the temporary file goes, the old file is kept.
    void discard() {
        if (fd >= 0 && ownFd)
            ::close(fd); // abandoned: nothing of it is kept
        fd = -1;
        if (dir >= 0) {
            if (!temp.isEmpty())
                (void)::unlinkat(dir, temp.constData(), 0);
            ::close(dir);
        }
        dir = -1;
        temp.clear();
    }

    bool openRegularTemp(int* code) {
        const QFileInfo info(QFile::decodeName(target.native));
        const QByteArray folder = QFile::encodeName(info.path());
        name = QFile::encodeName(info.fileName());
        dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) {
            *code = errno;
            return false;
        }
        QByteArray candidate;
        for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
            candidate = '.' + name + '.' +
                        QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
            // 0666 through the umask, as a new file would get; an existing file's mode is kept
            // below.
            fd = ::openat(dir, candidate.constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0) {
            *code = errno;
            return false;
        }
        ownFd = true;
        temp = candidate;
        if (target.kind == TargetKind::Regular) {
            // Owner first: a change of owner clears set-id bits that the mode then puts back.
            // Only root may give a file away; others keep the file as theirs, as any editor
            // would.
            if (target.st.st_uid != ::geteuid() || target.st.st_gid != ::getegid())
                (void)::fchown(fd, target.st.st_uid, target.st.st_gid);
            (void)::fchmod(fd, target.st.st_mode & 07777);
        }
        return true;
    }

    bool flushPending(int* code) {
        const bool ok = writeAll(fd, pending.constData(), pending.size(), code);
        pending.clear();
        return ok;
    }
};

WholeFileWriter::WholeFileWriter() : m_impl(std::make_unique<Impl>()) {}

WholeFileWriter::~WholeFileWriter() = default;

bool WholeFileWriter::open(const QString& path, QString* error) {
    m_impl = std::make_unique<Impl>();
    Impl& d = *m_impl;
    d.path = path;
    d.target = outputTarget(path);
    int code = 0;
    switch (d.target.kind) {
    case TargetKind::Refused:
        d.failed = true;
        *error = writeFailed(path, d.target.reason);
        return false;
    case TargetKind::Stream:
        if (d.target.inheritedFd >= 0) {
            d.fd = d.target.inheritedFd;
        } else {
            d.fd = openStream(d.target, O_WRONLY, &code);
            d.ownFd = d.fd >= 0;
        }
        if (d.fd < 0)
            return d.fail(error, code);
        return true;
    case TargetKind::Missing:
    case TargetKind::Regular:
        if (!d.openRegularTemp(&code))
            return d.fail(error, code);
        return true;
    }
    return true;
}

bool WholeFileWriter::write(const QByteArray& bytes, QString* error) {
    Impl& d = *m_impl;
    if (d.failed || d.done || d.fd < 0) {
        *error = writeFailed(d.path, QStringLiteral("файл не открыт"));
        return false;
    }
    // Gathered into pieces: a write of its own for each small one would cost more than the rest.
    constexpr qsizetype Piece = 64 * 1024;
    d.pending += bytes;
    int code = 0;
    if (d.pending.size() >= Piece && !d.flushPending(&code))
        return d.fail(error, code);
    return true;
}

bool WholeFileWriter::commit(QString* error) {
    Impl& d = *m_impl;
    if (d.failed || d.done || d.fd < 0) {
        *error = writeFailed(d.path, QStringLiteral("файл не открыт"));
        return false;
    }
    int code = 0;
    if (!d.flushPending(&code))
        return d.fail(error, code);
    if (d.dir < 0) { // a stream
        if (d.ownFd) {
            const int fd = d.fd;
            d.fd = -1;
            if (!closeChecked(fd, &code))
                return d.fail(error, code);
        }
        d.fd = -1;
        d.done = true;
        return true;
    }
    if (::fsync(d.fd) != 0)
        return d.fail(error, errno);
    const int fd = d.fd;
    d.fd = -1;
    if (!closeChecked(fd, &code))
        return d.fail(error, code);
    // renameat replaces the name itself: a link planted there since is replaced, never followed.
    if (::renameat(d.dir, d.temp.constData(), d.dir, d.name.constData()) != 0)
        return d.fail(error, errno);
    d.temp.clear();
    (void)::fsync(d.dir); // the rename on the disk too; the new content is in place either way
    d.discard();
    d.done = true;
    return true;
}

bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error) {
    WholeFileWriter writer;
    return writer.open(path, error) && writer.write(bytes, error) && writer.commit(error);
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
