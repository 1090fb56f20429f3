#include "OutputFiles.h"

#include "FileErrorText.h"
#include "FileTarget_posix.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace files;

struct RecordFile::Impl {
    QString path;
    int fd = -1;
    bool owned = false;   // closed by us; not so for the inherited standard streams
    bool regular = false; // can be measured and truncated back
    qint64 streamed = 0;  // bytes written to a stream
    QByteArray native;    // the regular file opened (a link resolved)
    dev_t device = 0;     // ... and which file that was, to tell a file put in its place
    ino_t inode = 0;
    qint64 written = 0;   // the file's size after our last append
    bool created = false; // open() made the file
    bool rows = false;    // something beyond open()'s header went in
};

namespace {

QString appendFailed(const QString& path, const QString& reason) {
    return QStringLiteral("Не удалось дописать «%1»: %2").arg(shownName(path, true), reason);
}

QByteArray firstLine(const QByteArray& text) {
    // With no line break indexOf() gives -1 and left() returns nothing, so an unfinished line
    // counts as empty.
    QByteArray line = text.left(text.indexOf('\n'));
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// The file's first line, read through the append descriptor (pread ignores O_APPEND).
bool readFirstLine(int fd, qint64 limit, QByteArray* line, int* code) {
    QByteArray head(int(limit), '\0');
    ssize_t n;
    do
        n = ::pread(fd, head.data(), size_t(head.size()), 0);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        *code = errno;
        return false;
    }
    // A file shorter than `limit` fills only part of `head`; the zero bytes behind it must not be
    // compared.
    head.truncate(int(n));
    *line = firstLine(head);
    return true;
}

} // namespace

RecordFile::RecordFile() : m_impl(std::make_unique<Impl>()) {}

RecordFile::~RecordFile() {
    if (m_impl->owned && m_impl->fd >= 0)
        ::close(m_impl->fd);
}

bool RecordFile::open(const QString& path, const QByteArray& header, QString* error) {
    if (isOpen()) {
        *error = appendFailed(path, QStringLiteral("уже открыт другой файл записей"));
        return false;
    }
    const Target target = outputTarget(path);
    int code = 0;
    int fd = -1;
    bool regular = false;
    switch (target.kind) {
    case TargetKind::Refused:
        *error = appendFailed(path, target.reason);
        return false;
    case TargetKind::Stream:
        fd = target.inheritedFd >= 0 ? target.inheritedFd : openStream(target, O_WRONLY, &code);
        break;
    case TargetKind::Missing:
    case TargetKind::Regular:
        // O_NOFOLLOW: `native` names no link (a link was resolved above), so one planted since
        // is refused rather than followed.
        fd = openRegular(target.native, O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW, &code);
        regular = true;
        break;
    }
    if (fd < 0) {
        *error = appendFailed(path, fileErrorText(code));
        return false;
    }
    m_impl->path = path;
    m_impl->fd = fd;
    m_impl->owned = fd != target.inheritedFd;
    m_impl->regular = regular;
    m_impl->streamed = 0;
    m_impl->native = target.native;
    m_impl->created = regular && target.kind == TargetKind::Missing;
    m_impl->rows = false;
    if (struct stat st = {}; regular && ::fstat(fd, &st) == 0) {
        m_impl->device = st.st_dev;
        m_impl->inode = st.st_ino;
        m_impl->written = qint64(st.st_size);
    }
    code = 0;
    if (regular && size() > 0) {
        const QByteArray expected = firstLine(header);
        QByteArray found;
        if (!expected.isEmpty() &&
            (!readFirstLine(fd, expected.size() + 2, &found, &code) || found != expected)) {
            *error = appendFailed(
                path, code ? fileErrorText(code)
                           : QStringLiteral("в нём записи другого вида (не тот заголовок)"));
            QString ignored;
            close(&ignored);
            return false;
        }
        return true;
    }
    if (!header.isEmpty() && !append(header, error)) {
        m_impl->rows = false; // only the header was tried
        discardIfUnused();
        return false;
    }
    m_impl->rows = false;
    return true;
}

bool RecordFile::append(const QByteArray& records, QString* error) {
    if (!isOpen()) {
        *error = appendFailed(m_impl->path, QStringLiteral("файл не открыт"));
        return false;
    }
    int code = 0;
    const qint64 before = size();
    if (!writeAll(m_impl->fd, records.constData(), records.size(), &code)) {
        // Cut a partial record off again, so the file keeps only whole ones.
        if (m_impl->regular && size() > before)
            (void)::ftruncate(m_impl->fd, before);
        *error = appendFailed(m_impl->path, fileErrorText(code));
        return false;
    }
    if (!m_impl->regular) {
        m_impl->streamed += records.size();
        return true;
    }
    m_impl->rows = true;
    m_impl->written = size();
    if (::fdatasync(m_impl->fd) != 0) {
        *error = appendFailed(m_impl->path, fileErrorText(errno));
        return false;
    }
    return true;
}

bool RecordFile::close(QString* error) {
    if (!isOpen())
        return true;
    const int fd = m_impl->fd;
    const bool owned = m_impl->owned;
    // Given up before the result is known: after a failed close the number may already belong to
    // another file, so it must not be used or closed again.
    m_impl->fd = -1;
    int code = 0;
    if (owned && !closeChecked(fd, &code)) {
        *error = appendFailed(m_impl->path, fileErrorText(code));
        return false;
    }
    return true;
}

bool RecordFile::isOpen() const {
    return m_impl->fd >= 0;
}

qint64 RecordFile::size() const {
    if (!isOpen())
        return 0;
    if (!m_impl->regular)
        return m_impl->streamed;
    struct stat st = {};
    return ::fstat(m_impl->fd, &st) == 0 ? qint64(st.st_size) : 0;
}

QString RecordFile::path() const {
    return m_impl->path;
}

RecordFile::Place RecordFile::place() const {
    if (!isOpen() || !m_impl->regular)
        return Place::Same;
    struct stat there = {};
    if (::stat(m_impl->native.constData(), &there) != 0 || there.st_dev != m_impl->device ||
        there.st_ino != m_impl->inode)
        return Place::Gone;
    return qint64(there.st_size) < m_impl->written ? Place::Shrunk : Place::Same;
}

void RecordFile::discardIfUnused() {
    // Removed only while the path still names our file: never another one put in its place.
    const bool remove = isOpen() && m_impl->created && !m_impl->rows && place() != Place::Gone;
    QString ignored;
    close(&ignored);
    if (remove)
        (void)::unlink(m_impl->native.constData());
}
