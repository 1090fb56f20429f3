#pragma once
// One client of the service: its socket, the reader of its request lines and its bounded queue
// of answers and notifications.
//
// Threads: the main thread only (the socket's). Nothing of a client crosses to a worker: jobs
// carry its number, and an answer for a client gone meanwhile is dropped.
#include "RequestReader.h"

#include <QByteArray>
#include <QObject>

#include <functional>

class QLocalSocket;

class ClientConnection : public QObject {
    Q_OBJECT
public:
    struct Limits {
        qsizetype requestBytes = RequestReader::DefaultLimit;
        // Bytes waiting to go out before a client that does not read is dropped.
        qsizetype outgoingBytes = 4 * 1024 * 1024;
    };
    // Called with each request line; once when a line passed the limit (nothing more is read);
    // once when the client is gone (after which the connection deletes itself later).
    using LineHandler = std::function<void(quint64 client, const QByteArray& line)>;
    using ClientHandler = std::function<void(quint64 client)>;

    // Takes `socket` (made a child).
    ClientConnection(QLocalSocket* socket, quint64 id, Limits limits, LineHandler onLine,
                     ClientHandler onTooLong, ClientHandler onGone, QObject* parent = nullptr);
    ~ClientConnection() override;

    quint64 id() const { return m_id; }
    // Queues a whole line. A client whose queue would pass its limit is dropped instead, with
    // a notice in the service's log: one that does not read must not hold the others up.
    void send(const QByteArray& line);
    // Sends `line` as the last one, then closes.
    void closeAfter(const QByteArray& line);
    bool isGone() const { return m_gone; }

private:
    void readRequests();
    void drop(const QString& why);
    void finish();

    QLocalSocket* m_socket;
    const quint64 m_id;
    const Limits m_limits;
    const LineHandler m_onLine;
    const ClientHandler m_onTooLong;
    const ClientHandler m_onGone;
    RequestReader m_reader;
    bool m_gone = false;
};
