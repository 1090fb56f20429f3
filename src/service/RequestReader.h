#pragma once
// The lines of one client's byte stream: one JSON-RPC request a line. A line longer than the
// limit is refused as soon as the limit is passed, without keeping more than the limit: the
// reader then takes nothing more, and the client is to be dropped.
//
// Threads: one reader per client, used by the thread that owns the client's socket.
#include <QByteArray>

#include <vector>

class RequestReader {
public:
    static constexpr qsizetype DefaultLimit = 1024 * 1024; // 1 MiB, the newline not counted

    explicit RequestReader(qsizetype limit = DefaultLimit) : m_limit(limit) {}

    // Takes `size` bytes and appends every line they complete (without its "\n"; a "\r" before
    // it is kept, the JSON parser takes it for a blank) to *lines. False once a line is longer
    // than the limit: nothing of it is returned, and every later call is false too.
    bool feed(const char* data, qsizetype size, std::vector<QByteArray>* lines);
    bool tooLong() const { return m_tooLong; }
    // Bytes of an unfinished line held.
    qsizetype pending() const { return m_pending.size(); }

private:
    const qsizetype m_limit;
    QByteArray m_pending;
    bool m_tooLong = false;
};
