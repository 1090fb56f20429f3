#include "OutputFiles.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace {

QString named(const QString& path) {
    return path == QLatin1String("-") ? QStringLiteral("стандартный вывод")
                                      : QStringLiteral("«%1»").arg(path);
}

bool setError(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

bool isStream(const QFileInfo& info) {
    return info.exists() && !info.isFile() && !info.isDir();
}

} // namespace

bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error) {
    const QFileInfo info(path);
    if (path == QLatin1String("-") || isStream(info)) {
        QFile out;
        const bool opened = path == QLatin1String("-")
                                ? out.open(stdout, QIODevice::WriteOnly)
                                : out.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        if (!opened || out.write(bytes) != bytes.size() || !out.flush())
            return setError(
                error,
                QStringLiteral("не удаётся записать %1: %2").arg(named(path), out.errorString()));
        return true;
    }
    if (info.exists() && !info.isFile())
        return setError(error, QStringLiteral("%1 не обычный файл").arg(named(path)));
    // Unbuffered, so that a short write (full disk, size limit) shows in the count: a buffered
    // QSaveFile commits a truncated file as a success.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        file.write(bytes) != bytes.size() || !file.commit())
        return setError(
            error,
            QStringLiteral("не удаётся записать файл %1: %2").arg(named(path), file.errorString()));
    return true;
}

bool readInputFile(const QString& path, qint64 maxBytes, QByteArray* bytes, QString* error) {
    QFile file;
    const bool opened = path == QLatin1String("-")
                            ? file.open(stdin, QIODevice::ReadOnly)
                            : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened)
        return setError(error, QStringLiteral("не удаётся прочитать файл %1: %2")
                                   .arg(named(path), file.errorString()));
    if (QFileInfo(path).isDir())
        return setError(error, QStringLiteral("%1 не обычный файл").arg(named(path)));
    *bytes = file.read(maxBytes + 1);
    if (bytes->size() > maxBytes)
        return setError(error, QStringLiteral("файл %1 слишком велик").arg(named(path)));
    return true;
}

bool RecordFile::open(const QString& path, const QByteArray& header, QString* error) {
    m_path = path;
    m_file = std::make_unique<QFile>();
    bool opened = false;
    if (path == QLatin1String("-")) {
        opened = m_file->open(stdout, QIODevice::WriteOnly);
    } else {
        m_file->setFileName(path);
        opened = m_file->open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered);
    }
    if (!opened) {
        const QString reason = m_file->errorString();
        m_file.reset();
        return setError(error,
                        QStringLiteral("не удаётся открыть %1: %2").arg(named(path), reason));
    }
    if (path == QLatin1String("-") || !QFileInfo(path).isFile())
        return header.isEmpty() || append(header, error);
    if (m_file->size() == 0)
        return header.isEmpty() || append(header, error);
    m_file->seek(0);
    const QByteArray first = m_file->readLine();
    const int end = header.indexOf('\n');
    const QByteArray wanted = end < 0 ? header : header.left(end + 1);
    if (!wanted.isEmpty() && first != wanted) {
        m_file.reset();
        return setError(
            error, QStringLiteral("%1: первая строка не та, что у этих записей").arg(named(path)));
    }
    return true;
}

bool RecordFile::append(const QByteArray& records, QString* error) {
    if (!m_file)
        return setError(error, QStringLiteral("%1 не открыт").arg(named(m_path)));
    if (m_file->write(records) != records.size() || !m_file->flush())
        return setError(
            error,
            QStringLiteral("не удаётся дописать %1: %2").arg(named(m_path), m_file->errorString()));
    return true;
}

bool RecordFile::close(QString* error) {
    if (!m_file)
        return true;
    m_file->close();
    const bool ok = m_file->error() == QFileDevice::NoError;
    const QString reason = m_file->errorString();
    m_file.reset();
    return ok ||
           setError(error, QStringLiteral("не удаётся закрыть %1: %2").arg(named(m_path), reason));
}

bool RecordFile::isOpen() const {
    return m_file != nullptr;
}

qint64 RecordFile::size() const {
    return m_file ? m_file->size() : 0;
}

QString RecordFile::path() const {
    return m_path;
}
