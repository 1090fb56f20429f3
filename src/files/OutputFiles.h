#pragma once
// Files written for people (profiles, reports, records): never lost without a word. Every write,
// flush, sync and close is checked; a regular file is replaced atomically or not at all; a pipe, a
// terminal or "-" is written as a stream; records are appended, never truncated. One
// implementation per OS.
//
// Threads: any; a RecordFile is used by one thread at a time.
#include <QByteArray>
#include <QString>

#include <memory>

// Writes `bytes` as the whole new content of `path`. "-" is standard output. A FIFO, a terminal,
// /dev/stdout or /dev/stderr is written as a stream (and /dev/null, a sink nothing can be lost
// in). A regular file (or a new name) is replaced atomically: a temporary file in the same folder,
// every write, flush, fsync and close checked, then renamed over; on any failure the old file is
// kept untouched. Never replaced through a symlink owned by another user in a sticky
// world-writable folder; the link's target is replaced only when it is a regular file. Every
// other target (device node, directory, socket) is refused. Returns true, or false with *error
// set to a Russian message naming the file.
bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error);

// writeWholeFile for content too large to hold at once, written piece by piece: the same targets,
// checks and messages. A regular file gets its new content only at commit(); until then, and for
// good when a write or the commit fails or the writer goes without commit(), the old file stays
// as it was and the temporary file is removed. A stream gets the bytes as they come (in pieces of
// some tens of KiB). Each call returns true, or false with *error set; after a failure the
// writer takes nothing more.
class WholeFileWriter {
public:
    WholeFileWriter();
    ~WholeFileWriter();
    WholeFileWriter(const WholeFileWriter&) = delete;
    WholeFileWriter& operator=(const WholeFileWriter&) = delete;

    bool open(const QString& path, QString* error);
    bool write(const QByteArray& bytes, QString* error);
    bool commit(QString* error);

    struct Impl; // per OS

private:
    std::unique_ptr<Impl> m_impl;
};

// Reads a whole input file; "-" is standard input. Refuses what is not a regular file, FIFO or
// terminal, and anything larger than maxBytes, with a Russian message naming the file.
bool readInputFile(const QString& path, qint64 maxBytes, QByteArray* bytes, QString* error);

// Appends records (CSV rows, JSON Lines) to a file people keep; never truncates it.
class RecordFile {
public:
    RecordFile();
    ~RecordFile(); // closes without a word: call close() to learn whether the last bytes made it
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // "-" and streams as above. A new or empty regular file gets `header` first (may be empty);
    // an existing one whose first line differs from header's first line is refused.
    bool open(const QString& path, const QByteArray& header, QString* error);
    // Appends complete records; each call's bytes are written, flushed and checked before it
    // returns (a failed append leaves no partial record where the file allows truncating back).
    bool append(const QByteArray& records, QString* error);
    bool close(QString* error);
    bool isOpen() const;
    qint64 size() const; // bytes in the file now
    QString path() const;

    // Whether the path still names the file being written: another program may have deleted or
    // renamed it (the path names nothing or another file) or cut it shorter than was written.
    // A stream is always Same.
    enum class Place { Same, Gone, Shrunk };
    Place place() const;
    // Closes; when open() created the file and nothing but the header went in since, the file is
    // removed as well, so that a full disk leaves no empty file behind.
    void discardIfUnused();

    struct Impl; // per OS

private:
    std::unique_ptr<Impl> m_impl;
};
