// The server, the clients and the hand-over from the workers.
#include "Service.h"

#include "DeviceWatcher.h"
#include "LocalAccess.h"
#include "PrintableText.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <cstdio>

namespace service {

Outcome Outcome::failed(ops::OpError error, const QString& message, int code) {
    Outcome o;
    o.error = error;
    o.message = message;
    o.code = code;
    return o;
}

Service::Service(HidBackend& backend, ops::Environment& environment, ServiceOptions options,
                 QObject* parent)
    : QObject(parent), m_backend(backend), m_environment(environment),
      m_options(std::move(options)) {}

Service::~Service() {
    // Workers first: a job ending now still finds the inbox (its result is never taken).
    m_modules.clear();
    // Then the clients, while the map their callbacks look in still stands.
    std::map<quint64, Client> clients;
    clients.swap(m_clients);
    for (auto& [id, client] : clients)
        delete client.connection;
    if (m_server)
        m_server->close();
}

bool Service::start(QString* error) {
    m_server = new QLocalServer(this);
    m_server->setMaxPendingConnections(m_options.maxClients);
    // Clients that connect together wait in the system's queue, not refused (Qt's own is 50).
    m_server->setListenBacklogSize(m_options.listenBacklog);
    if (m_options.activatedSocket >= 0) {
        if (!m_server->listen(qintptr(m_options.activatedSocket))) {
            *error = QStringLiteral("сокет от systemd не принят: %1").arg(m_server->errorString());
            return false;
        }
    } else {
        if (!prepareSocketFolder(m_options.socketName, error))
            return false;
        // Only the user's own: the folder keeps others out on Linux, this says so to Qt too.
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        if (!m_server->listen(m_options.socketName)) {
            // A socket left by a service that ended is removed; one that answers is not ours.
            QLocalSocket probe;
            probe.connectToServer(m_options.socketName);
            if (probe.waitForConnected(500)) {
                *error = QStringLiteral("служба уже работает на %1")
                             .arg(printable(m_options.socketName));
                return false;
            }
            QLocalServer::removeServer(m_options.socketName);
            if (!m_server->listen(m_options.socketName)) {
                *error =
                    QStringLiteral("%1: %2").arg(m_options.socketName, m_server->errorString());
                return false;
            }
        }
    }
    connect(m_server, &QLocalServer::newConnection, this, &Service::acceptClients);
    m_watcher = m_backend.createWatcher();
    if (m_watcher)
        connect(m_watcher.get(), &DeviceWatcher::devicesChanged, this, &Service::scan);
    scan();
    return true;
}

void Service::acceptClients() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        QString who;
        if (!peerAllowed(socket->socketDescriptor(), &who)) {
            std::fprintf(stderr, "korl-service: отказано: %s, другой пользователь\n",
                         who.toUtf8().constData());
            socket->abort();
            socket->deleteLater();
            continue;
        }
        const quint64 id = m_nextClient++;
        auto* connection = new ClientConnection(
            socket, id, m_options.limits,
            [this](quint64 client, const QByteArray& line) { handleLine(client, line); },
            [this](quint64 client) { refuseLongLine(client); },
            [this](quint64 client) { clientGone(client); }, this);
        if (int(m_clients.size()) >= m_options.maxClients) {
            connection->closeAfter(rpc::errorLine(QJsonValue::Null, rpc::Overloaded,
                                                  QStringLiteral("слишком много клиентов")));
            continue;
        }
        m_clients[id].connection = connection;
    }
}

void Service::refuseLongLine(quint64 client) {
    const auto it = m_clients.find(client);
    if (it == m_clients.end())
        return;
    // Said, and the client goes: its stream has no next line to find.
    const QString message =
        QStringLiteral("запрос длиннее %1 байт").arg(m_options.limits.requestBytes);
    it->second.connection->closeAfter(rpc::errorLine(
        QJsonValue::Null, rpc::InvalidRequest, message,
        QJsonObject{{QStringLiteral("error"), ops::opErrorId(ops::OpError::BadInput)},
                    {QStringLiteral("message"), message}}));
}

void Service::handleLine(quint64 client, const QByteArray& line) {
    const auto it = m_clients.find(client);
    if (it == m_clients.end())
        return;
    if (line.trimmed().isEmpty())
        return;
    rpc::Request request;
    rpc::RequestError error;
    if (!rpc::parseRequest(line, &request, &error)) {
        it->second.connection->send(rpc::errorLine(
            error.id, error.code, error.message,
            QJsonObject{{QStringLiteral("error"), ops::opErrorId(ops::OpError::BadInput)},
                        {QStringLiteral("message"), error.message}}));
        return;
    }
    if (it->second.underWay >= m_options.requestsPerClient) {
        answer(client, request.id,
               Outcome::failed(ops::OpError::Refused,
                               QStringLiteral("слишком много запросов сразу"), rpc::Overloaded));
        return;
    }
    ++it->second.underWay;
    call(client, request);
}

void Service::clientGone(quint64 client) {
    const auto it = m_clients.find(client);
    if (it == m_clients.end())
        return;
    const std::set<QString> keys = it->second.subscriptions;
    m_clients.erase(it);
    // Its jobs under way go on to their end (their ledger rows included); their answers find
    // no client and are dropped.
    for (const auto& held : m_modules)
        if (keys.count(held->key))
            updatePolling(*held);
}

void Service::answer(quint64 client, const QJsonValue& id, const Outcome& outcome) {
    const auto it = m_clients.find(client);
    if (it == m_clients.end())
        return;
    if (it->second.underWay > 0)
        --it->second.underWay;
    if (id.isUndefined())
        return; // a notification: no answer wanted
    ClientConnection* connection = it->second.connection;
    if (!outcome.error) {
        connection->send(rpc::resultLine(id, outcome.result));
        return;
    }
    QJsonObject data = outcome.detail;
    data.insert(QStringLiteral("error"), ops::opErrorId(*outcome.error));
    data.insert(QStringLiteral("message"), outcome.message);
    connection->send(rpc::errorLine(id, outcome.code, outcome.message, data));
}

void Service::notify(const QString& moduleKey, const QString& method, const QJsonObject& params) {
    const QByteArray line = rpc::notificationLine(method, params);
    // By number: a client dropped for not reading leaves the map while this goes on.
    std::vector<quint64> ids;
    for (const auto& [id, client] : m_clients)
        if (client.subscriptions.count(moduleKey))
            ids.push_back(id);
    for (quint64 id : ids) {
        const auto it = m_clients.find(id);
        if (it != m_clients.end())
            it->second.connection->send(line);
    }
}

void Service::toMain(std::function<void()> work) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_inboxMutex);
        m_inbox.push_back(std::move(work));
        wake = !m_wakePosted;
        m_wakePosted = true;
    }
    // The call carries nothing: what it is about waits in the inbox.
    if (wake)
        QMetaObject::invokeMethod(this, "takeInbox", Qt::QueuedConnection);
}

void Service::takeInbox() {
    std::deque<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(m_inboxMutex);
        work.swap(m_inbox);
        m_wakePosted = false;
    }
    for (auto& w : work)
        w();
}

} // namespace service
