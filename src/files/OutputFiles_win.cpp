/*
 * Replaces whole files, reads input and appends records through QFile, with Win32 calls for the
 * flush to disk and the replacing rename. A WholeFileWriter goes through open(), write() calls and
 * then commit(), with its bytes waiting in memory and in a temporary file until the rename;
 * writeWholeFile() is that sequence in one call. A RecordFile holds one file open for appending
 * and syncs each append to a regular file before reporting success. Stream names skip the checks
 * in refusal(), the sync and the rename. Failures end up in failed(), which builds the message.
 */
#include "OutputFiles.h"

#include "FileErrorText.h"
#include "PrintableText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <io.h>
#include <windows.h>

// Windows has no FIFOs or device nodes under ordinary names and no sticky folders: "-" and CON
// are the streams, a regular file is replaced by a rename, everything else is refused.
namespace {

// Only the bare name counts: "con" and "Con" match, while "con.txt" does not and is treated as an
// ordinary file name.
bool isStreamName(const QString& path) {
    return path == QLatin1String("-") ||
           path.compare(QLatin1String("CON"), Qt::CaseInsensitive) == 0;
}

QString shown(const QString& path, bool output) {
    if (isStreamName(path))
        return output ? QStringLiteral("стандартный вывод") : QStringLiteral("стандартный ввод");
    return printable(QDir::toNativeSeparators(path));
}

// The three values go into one arg() call, which fills all the places in a single pass, so a "%3"
// inside a file name stays as it is.
QString failed(const QString& verb, const QString& path, const QString& reason, bool output) {
    return QStringLiteral("Не удалось %1 «%2»: %3").arg(verb, shown(path, output), reason);
}

QString lastError() {
    return fileErrorText(int(GetLastError()));
}

// What a path names: empty when it may be written as a regular file, else why not.
QString refusal(const QString& path) {
    // The system would read the name only up to it: another file.
    if (path.contains(QChar(0)))
        return QStringLiteral("в имени нулевой символ");
    const QFileInfo info(path);
    // exists() follows links, so a link to a missing file looks absent. The isSymLink() test tells
    // it from a name that is simply new, which may be created.
    if (!info.exists())
        return info.isSymLink()
                   ? QStringLiteral("символическая ссылка ведёт к несуществующему файлу")
                   : QString();
    if (info.isDir())
        return QStringLiteral("это папка");
    if (!info.isFile())
        return QStringLiteral("это устройство, а не файл");
    return {};
}

// write() may only fill QFile's own buffer, so a full count proves little until flush() has handed
// the bytes to the system.
bool writeChecked(QFile& file, const QByteArray& bytes) {
    return file.write(bytes) == bytes.size() && file.flush();
}

// The system can flush only what has reached its handle, so writeChecked() must have succeeded
// first; bytes still in QFile's buffer would be missed.
bool syncToDisk(QFile& file) {
    return FlushFileBuffers(HANDLE(_get_osfhandle(file.handle()))) != 0;
}

} // namespace

// A stream is written as the bytes come; a regular file's new content goes to a file of its own
// beside the old one and is renamed over it only once it is all on the disk.
struct WholeFileWriter::Impl {
    QString path;
    QFile file;
    bool stream = false;
    QString temp;   // a regular file's temporary file; empty once renamed or removed
    QString target; // what the rename replaces: a symlink's target
    QByteArray pending;
    bool broken = false; // after a failure nothing more is taken
    bool done = false;

    ~Impl() { discard(); }

    // Callers pass the reason already turned into text, so closing and removing the temporary file
    // here cannot change the error that is reported.
    bool fail(QString* error, const QString& reason) {
        discard();
        broken = true;
        *error = message(reason);
        return false;
    }

    QString message(const QString& reason) const {
        return failed(QStringLiteral("записать"), path, reason, true);
    }

    // Also run by the destructor, so it must be harmless after a commit: the file is closed by
    // then and `temp` is empty, which leaves nothing to remove.
    void discard() {
        file.close();
        if (!temp.isEmpty())
            QFile::remove(temp);
        temp.clear();
    }
};

WholeFileWriter::WholeFileWriter() : m_impl(std::make_unique<Impl>()) {}

WholeFileWriter::~WholeFileWriter() = default;

bool WholeFileWriter::open(const QString& path, QString* error) {
    // A fresh Impl drops whatever an earlier open() left unfinished, its temporary file included,
    // and clears `broken` and `done`, so a writer can be used again.
    m_impl = std::make_unique<Impl>();
    Impl& d = *m_impl;
    d.path = path;
    if (isStreamName(path)) {
        d.stream = true;
        // DontCloseHandle leaves descriptor 1 open when this QFile closes, so the rest of the
        // program can still print.
        if (!d.file.open(1, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
            return d.fail(error, lastError());
        return true;
    }
    const QString why = refusal(path);
    if (!why.isEmpty())
        return d.fail(error, why);
    const QFileInfo info(path);
    // For a link the file it points to is replaced and the link itself stays; renaming over the
    // link's own name would turn it into a regular file.
    d.target = info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
    const QFileInfo targetInfo(d.target);
    // The temporary file sits in the target's folder so that the rename stays on one volume. For
    // report.csv and the random number 1000, which is "rs" in base 36, the name is
    // ".report.csv.rs.tmp".
    const QString temp =
        targetInfo.dir().filePath(QStringLiteral(".%1.%2.tmp")
                                      .arg(targetInfo.fileName())
                                      .arg(QRandomGenerator::global()->generate(), 0, 36));
    d.file.setFileName(temp);
    // NewOnly fails when the name is already taken, so a file that happens to have it is never
    // overwritten.
    if (!d.file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return d.fail(error, lastError());
    // Set only now that the file is known to be ours: had the open failed on a name already in
    // use, discard() would otherwise delete somebody else's file.
    d.temp = temp;
    return true;
}

bool WholeFileWriter::write(const QByteArray& bytes, QString* error) {
    Impl& d = *m_impl;
    if (d.broken || d.done || !d.file.isOpen()) {
        *error = d.message(QStringLiteral("файл не открыт"));
        return false;
    }
    // Gathered into pieces: a write of its own for each small one would cost more than the rest.
    constexpr qsizetype Piece = 64 * 1024;
    d.pending += bytes;
    // With 60 KiB waiting, another 10 KiB makes 70 KiB, and all of it is written at once. Anything
    // below the limit stays in memory until commit(), for a stream too, so a writer dropped
    // without commit() loses that tail.
    if (d.pending.size() >= Piece) {
        const bool ok = writeChecked(d.file, d.pending);
        d.pending.clear();
        if (!ok)
            return d.fail(error, lastError());
    }
    return true;
}

bool WholeFileWriter::commit(QString* error) {
    Impl& d = *m_impl;
    if (d.broken || d.done || !d.file.isOpen()) {
        *error = d.message(QStringLiteral("файл не открыт"));
        return false;
    }
    const bool written = writeChecked(d.file, d.pending);
    d.pending.clear();
    // Streams are not synced: FlushFileBuffers fails on a console handle, which would turn a good
    // write into an error.
    if (!written || (!d.stream && !syncToDisk(d.file)))
        return d.fail(error, lastError());
    // The file must be closed before the rename, because Windows will not rename it while Qt holds
    // it open. close() returns nothing, so its failure is read from error().
    d.file.close();
    if (d.file.error() != QFileDevice::NoError)
        return d.fail(error, d.file.errorString());
    // Without MOVEFILE_COPY_ALLOWED the call never falls back to copying across volumes. If it
    // fails, `temp` is still set, so fail() removes the temporary file and the old one remains.
    if (!d.stream &&
        !MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(d.temp).utf16()),
                     reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(d.target).utf16()),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return d.fail(error, lastError());
    d.temp.clear();
    d.done = true;
    return true;
}

bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error) {
    WholeFileWriter writer;
    // The first step to fail stops the chain, so *error keeps its message, and the writer's
    // destructor clears up.
    return writer.open(path, error) && writer.write(bytes, error) && writer.commit(error);
}

bool readInputFile(const QString& path, qint64 maxBytes, QByteArray* bytes, QString* error) {
    const QString verb = QStringLiteral("прочитать");
    QFile file;
    bool opened;
    if (path == QLatin1String("-")) {
        opened = file.open(0, QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
    } else {
        // A name that leads nowhere, a dangling link included, goes on to open(), whose failure
        // then supplies the message.
        const QString why =
            QFileInfo(path).exists() || path.contains(QChar(0)) ? refusal(path) : QString();
        if (!why.isEmpty()) {
            *error = failed(verb, path, why, false);
            return false;
        }
        file.setFileName(path);
        opened = file.open(QIODevice::ReadOnly);
    }
    if (!opened) {
        *error = failed(verb, path, lastError(), false);
        return false;
    }
    // One byte beyond the limit is enough to notice a file that is too large without reading it
    // all: with maxBytes 1000, a file of 1000 bytes passes, and one of 5000 yields 1001 and is
    // refused.
    const QByteArray data = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        *error = failed(verb, path, file.errorString(), false);
        return false;
    }
    if (data.size() > maxBytes) {
        *error = failed(verb, path, QStringLiteral("файл больше %1 байт").arg(maxBytes), false);
        return false;
    }
    *bytes = data;
    return true;
}

struct RecordFile::Impl {
    QString path;
    QFile file;
    bool stream = false;
    qint64 streamed = 0;
    qint64 written = 0;   // the file's size after our last append
    bool created = false; // open() made the file
    bool rows = false;    // something beyond open()'s header went in
};

RecordFile::RecordFile() : m_impl(std::make_unique<Impl>()) {}

RecordFile::~RecordFile() = default;

bool RecordFile::open(const QString& path, const QByteArray& header, QString* error) {
    const QString verb = QStringLiteral("дописать");
    // Refused before any field changes, so the file already open keeps its path and counters.
    if (isOpen()) {
        *error = failed(verb, path, QStringLiteral("уже открыт другой файл записей"), true);
        return false;
    }
    m_impl->path = path;
    m_impl->stream = isStreamName(path);
    m_impl->streamed = 0;
    bool existing = false;
    if (m_impl->stream) {
        if (!m_impl->file.open(1, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
            *error = failed(verb, path, lastError(), true);
            return false;
        }
    } else {
        const QString why = refusal(path);
        if (!why.isEmpty()) {
            *error = failed(verb, path, why, true);
            return false;
        }
        const QByteArray expected = header.left(header.indexOf('\n'));
        QFile old(path);
        // A missing or empty file leaves `existing` false and gets the header further down.
        if (old.open(QIODevice::ReadOnly) && old.size() > 0) {
            existing = true;
            // Three spare bytes leave room for a line ending and still show a longer line. For
            // "a,b" up to 6 bytes are read: "a,b\r\n" is cut to "a,b" and matches, while "a,b,c\n"
            // does not.
            QByteArray line = old.readLine(expected.size() + 3);
            while (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            if (!expected.isEmpty() && line != expected.trimmed()) {
                *error =
                    failed(verb, path,
                           QStringLiteral("в нём записи другого вида (не тот заголовок)"), true);
                return false;
            }
        }
        // Has to be asked before the open below, which creates a missing file. An empty file that
        // was already there does not count as created, so discardIfUnused() keeps it.
        m_impl->created = !QFileInfo::exists(path);
        m_impl->file.setFileName(path);
        if (!m_impl->file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            *error = failed(verb, path, lastError(), true);
            return false;
        }
        m_impl->written = m_impl->file.size();
    }
    if (!existing && !header.isEmpty() && !append(header, error)) {
        // `rows` may still be true from a file this object wrote earlier, which would keep
        // discardIfUnused() from removing the new one.
        m_impl->rows = false; // only the header was tried
        discardIfUnused();
        return false;
    }
    // append() has just set this for the header, which must not count as a record.
    m_impl->rows = false;
    return true;
}

bool RecordFile::append(const QByteArray& records, QString* error) {
    const QString verb = QStringLiteral("дописать");
    if (!isOpen()) {
        *error = failed(verb, m_impl->path, QStringLiteral("файл не открыт"), true);
        return false;
    }
    // The length to return to if the append fails: with 500 bytes before and 530 after a failed
    // write, the file is cut back to 500.
    const qint64 before = m_impl->file.size();
    if (!writeChecked(m_impl->file, records) || (!m_impl->stream && !syncToDisk(m_impl->file))) {
        // Taken before size() and resize(), whose own system calls could replace the error code.
        const QString reason = lastError();
        if (!m_impl->stream && m_impl->file.size() > before)
            m_impl->file.resize(before); // only whole records stay
        *error = failed(verb, m_impl->path, reason, true);
        return false;
    }
    if (m_impl->stream) {
        m_impl->streamed += records.size();
    } else {
        m_impl->rows = true;
        m_impl->written = m_impl->file.size();
    }
    return true;
}

// The file counts as closed even when this fails, so the error is reported once and a second call
// returns true.
bool RecordFile::close(QString* error) {
    if (!isOpen())
        return true;
    m_impl->file.close();
    if (m_impl->file.error() != QFileDevice::NoError) {
        *error = failed(QStringLiteral("дописать"), m_impl->path, m_impl->file.errorString(), true);
        return false;
    }
    return true;
}

bool RecordFile::isOpen() const {
    return m_impl->file.isOpen();
}

// A stream has no length to ask for, so the bytes of successful appends are counted instead.
qint64 RecordFile::size() const {
    return m_impl->stream ? m_impl->streamed : m_impl->file.size();
}

QString RecordFile::path() const {
    return m_impl->path;
}

// Windows keeps an open file from being deleted or renamed (Qt opens it without sharing
// deletion), so what can happen to it is a cut.
RecordFile::Place RecordFile::place() const {
    if (!isOpen() || m_impl->stream)
        return Place::Same;
    if (!QFileInfo::exists(m_impl->path))
        return Place::Gone;
    // If the last append left 500 bytes and the file now has 200, it was cut. Growth by another
    // program still counts as Same.
    return m_impl->file.size() < m_impl->written ? Place::Shrunk : Place::Same;
}

void RecordFile::discardIfUnused() {
    // Decided before close(), after which isOpen() would be false; the removal itself has to wait
    // until the file is closed, since Windows refuses to delete it while it is open.
    const bool remove = isOpen() && m_impl->created && !m_impl->rows;
    QString ignored;
    close(&ignored);
    if (remove)
        QFile::remove(m_impl->path);
}
