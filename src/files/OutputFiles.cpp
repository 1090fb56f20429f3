/*
 * Replaces whole files through a temporary that takes the old one's place on commit, reads input
 * up to a limit, and keeps a record file that grows by appending. RecordFile's methods share
 * m_file, null while nothing is open, and m_size, the length after the last complete append.
 * open() compares the first line of a file with content and sends the header of an empty one
 * through append(), which cuts the file back to m_size when a write fails.
 */
#include "OutputFiles.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace {

QString failure(const QString& path, const QString& reason) {
    return QStringLiteral("Файл «%1»: %2").arg(path, reason);
}

} // namespace

bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error) {
    if (path == QLatin1String("-")) {
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly) || out.write(bytes) != bytes.size() ||
            !out.flush()) {
            *error = failure(QStringLiteral("-"), QStringLiteral("не записан"));
            return false;
        }
        return true;
    }
    // Until commit() the bytes sit in a temporary file. A failed open or a short write returns
    // with the QSaveFile uncommitted, and the old content stays.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = failure(path, file.errorString());
        return false;
    }
    return true;
}

bool readInputFile(const QString& path, qint64 maxBytes, QByteArray* bytes, QString* error) {
    QFile file(path);
    const bool opened = path == QLatin1String("-") ? file.open(stdin, QIODevice::ReadOnly)
                                                   : file.open(QIODevice::ReadOnly);
    if (!opened) {
        *error = failure(path, file.errorString());
        return false;
    }
    *bytes = file.read(maxBytes + 1);
    // One byte more than allowed was asked for: with maxBytes 10, a result of 11 bytes means too
    // large, while 10 passes.
    if (bytes->size() > maxBytes) {
        *error = failure(path, QStringLiteral("слишком большой"));
        return false;
    }
    return true;
}

RecordFile::RecordFile() = default;
RecordFile::~RecordFile() = default;

bool RecordFile::open(const QString& path, const QByteArray& header, QString* error) {
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered)) {
        *error = failure(path, file->errorString());
        return false;
    }
    m_size = file->size();
    if (m_size > 0) {
        file->seek(0);
        const QByteArray first = file->readLine();
        // The line break stays on both sides of the comparison: "a;b\n" gives 4 bytes. A header
        // without one gives an empty `wanted`, which skips the check.
        const QByteArray wanted = header.left(header.indexOf('\n') + 1);
        if (!wanted.isEmpty() && first != wanted) {
            *error = failure(path, QStringLiteral("в нём записи другого вида"));
            return false;
        }
        file->seek(m_size);
    }
    m_file = std::move(file);
    m_path = path;
    if (m_size == 0 && !header.isEmpty())
        return append(header, error);
    return true;
}

bool RecordFile::append(const QByteArray& records, QString* error) {
    if (!m_file) {
        *error = failure(m_path, QStringLiteral("не открыт"));
        return false;
    }
    if (m_file->write(records) != records.size() || !m_file->flush()) {
        *error = failure(m_path, m_file->errorString());
        m_file->resize(m_size); // no partial record stays behind
        return false;
    }
    m_size += records.size();
    return true;
}

bool RecordFile::close(QString* error) {
    if (!m_file)
        return true;
    const bool flushed = m_file->flush();
    m_file->close();
    const bool ok = flushed && m_file->error() == QFileDevice::NoError;
    if (!ok)
        *error = failure(m_path, m_file->errorString());
    // The error text above needs the QFile, so it is released last; a failed close also leaves the
    // object closed.
    m_file.reset();
    return ok;
}

bool RecordFile::isOpen() const {
    return m_file != nullptr;
}

qint64 RecordFile::size() const {
    return m_size;
}

QString RecordFile::path() const {
    return m_path;
}
