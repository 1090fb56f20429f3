#include "ClientConnection.h"

#include <QLocalSocket>
#include <QTimer>

#include <cstdio>

namespace {
// How much Qt reads ahead from a client: a long line is refused once the reader's limit is
// passed, not after Qt has taken all of it in.
constexpr qint64 ReadChunk = 64 * 1024;
// How long a closing client's last line may take to go out.
constexpr int CloseGraceMs = 2000;
} // namespace

ClientConnection::ClientConnection(QLocalSocket* socket, quint64 id, Limits limits,
                                   LineHandler onLine, ClientHandler onTooLong,
                                   ClientHandler onGone, QObject* parent)
    : QObject(parent), m_socket(socket), m_id(id), m_limits(limits), m_onLine(std::move(onLine)),
      m_onTooLong(std::move(onTooLong)), m_onGone(std::move(onGone)),
      m_reader(limits.requestBytes) {
    m_socket->setParent(this);
    m_socket->setReadBufferSize(ReadChunk);
    connect(m_socket, &QLocalSocket::readyRead, this, &ClientConnection::readRequests);
    connect(m_socket, &QLocalSocket::disconnected, this, &ClientConnection::finish);
    connect(m_socket, &QLocalSocket::errorOccurred, this, [this] {
        if (m_socket->state() != QLocalSocket::ConnectedState)
            finish();
    });
    // What arrived with the connection.
    QTimer::singleShot(0, this, &ClientConnection::readRequests);
}

ClientConnection::~ClientConnection() = default;

void ClientConnection::readRequests() {
    char buffer[ReadChunk];
    std::vector<QByteArray> lines;
    while (!m_gone) {
        const qint64 n = m_socket->read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        lines.clear();
        const bool fits = m_reader.feed(buffer, n, &lines);
        for (const QByteArray& line : lines) {
            if (m_gone)
                return;
            m_onLine(m_id, line);
        }
        if (!fits) {
            std::fprintf(stderr, "korl-service: клиент %llu: запрос длиннее %lld байт, отключён\n",
                         static_cast<unsigned long long>(m_id),
                         static_cast<long long>(m_limits.requestBytes));
            // The answer is the caller's: it knows the protocol. Stop reading first.
            disconnect(m_socket, &QLocalSocket::readyRead, this, &ClientConnection::readRequests);
            m_onTooLong(m_id);
            return;
        }
    }
}

void ClientConnection::send(const QByteArray& line) {
    if (m_gone)
        return;
    if (m_socket->bytesToWrite() + line.size() > m_limits.outgoingBytes) {
        drop(QStringLiteral("не читает ответы и уведомления (очередь больше %1 байт)")
                 .arg(m_limits.outgoingBytes));
        return;
    }
    m_socket->write(line);
}

void ClientConnection::closeAfter(const QByteArray& line) {
    if (m_gone)
        return;
    if (m_socket->bytesToWrite() + line.size() <= m_limits.outgoingBytes)
        m_socket->write(line);
    m_socket->disconnectFromServer(); // after what is queued has gone out
    // A client that reads nothing keeps that from ending: it is cut off then.
    QTimer::singleShot(CloseGraceMs, this, [this] { drop(QStringLiteral("закрыт")); });
}

void ClientConnection::drop(const QString& why) {
    if (m_gone)
        return;
    std::fprintf(stderr, "korl-service: клиент %llu отключён: %s\n",
                 static_cast<unsigned long long>(m_id), why.toUtf8().constData());
    m_socket->abort();
    finish();
}

void ClientConnection::finish() {
    if (m_gone)
        return;
    m_gone = true;
    m_onGone(m_id);
    deleteLater();
}
