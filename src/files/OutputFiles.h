#pragma once
// Files written for people: whole files replaced atomically, input files read with a size limit,
// and record files that only ever grow.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

// Writes `bytes` as the whole new content of `path` ("-" is standard output). Returns true, or
// false with *error set to a Russian message naming the file.
bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error);

// Reads a whole input file ("-" is standard input), refusing anything larger than maxBytes.
bool readInputFile(const QString& path, qint64 maxBytes, QByteArray* bytes, QString* error);

// Appends records (CSV rows, JSON Lines) to a file people keep; never truncates it.
class RecordFile {
public:
    RecordFile();
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // A new or empty file gets `header` first; an existing one whose first line differs from
    // header's first line is refused.
    bool open(const QString& path, const QByteArray& header, QString* error);
    // Appends complete records, written and flushed before it returns.
    bool append(const QByteArray& records, QString* error);
    bool close(QString* error);
    bool isOpen() const;
    qint64 size() const;
    QString path() const;

private:
    std::unique_ptr<QFile> m_file;
    QString m_path;
    qint64 m_size = 0;
};
