#include "ServiceChannel.h"

#include "PrintableText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>

namespace serviceclient {

namespace {

// How long one request may take: longer than any one exchange of the service's (its write and
// answer limits, 3 s each), shorter than never.
constexpr int AnswerLimitMs = 15000;
constexpr qsizetype LongestAnswer = 16 * 1024 * 1024;

Answer failure(const QString& message) {
    return {QJsonValue(), QStringLiteral("no-answer"), message};
}

} // namespace

ServiceChannel::ServiceChannel(const QString& name) : m_name(name) {
    m_thread = std::thread([this] { run(); });
}

ServiceChannel::~ServiceChannel() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

std::unique_ptr<ServiceChannel> ServiceChannel::connect(const QString& name,
                                                        const QStringList& needed, QString* error) {
    std::unique_ptr<ServiceChannel> channel(new ServiceChannel(name));
    {
        std::unique_lock<std::mutex> lock(channel->m_mutex);
        channel->m_wake.wait(lock, [&] { return channel->m_connected.has_value(); });
        if (!*channel->m_connected) {
            *error = QStringLiteral("служба не отвечает на %1").arg(printable(name));
            return nullptr;
        }
    }
    const Answer hello = channel->call(QStringLiteral("hello"));
    const QJsonObject o = hello.result.toObject();
    if (!hello.error.isEmpty() || o.value(QStringLiteral("protocol")).toInt() != 1) {
        *error = QStringLiteral("служба на %1 говорит на другом протоколе").arg(printable(name));
        return nullptr;
    }
    const QJsonArray capabilities = o.value(QStringLiteral("capabilities")).toArray();
    for (const QString& c : needed)
        if (!capabilities.contains(c)) {
            *error = QStringLiteral("служба на %1 не умеет «%2»").arg(printable(name), c);
            return nullptr;
        }
    return channel;
}

void ServiceChannel::post(const QString& method, const QJsonObject& params, Callback done) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_closed) {
            m_queue.push_back({method, params, std::move(done)});
            m_wake.notify_all();
            return;
        }
    }
    done(failure(QStringLiteral("соединение со службой закрыто")));
}

Answer ServiceChannel::call(const QString& method, const QJsonObject& params) {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<Answer> answer; // guarded by `mutex`: set on the channel's thread
    post(method, params, [&](const Answer& a) {
        std::lock_guard<std::mutex> lock(mutex);
        answer = a;
        answered.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    answered.wait(lock, [&] { return answer.has_value(); });
    return *answer;
}

void ServiceChannel::run() {
    QLocalSocket socket; // this thread's only
    socket.connectToServer(m_name);
    const bool connected = socket.waitForConnected(3000);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connected = connected;
    }
    m_wake.notify_all();
    int nextId = 0;
    for (;;) {
        Request request;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [&] { return m_closed || !m_queue.empty(); });
            if (m_queue.empty())
                return; // closed, nothing waits
            request = std::move(m_queue.front());
            m_queue.pop_front();
            if (m_closed) {
                lock.unlock();
                request.done(failure(QStringLiteral("соединение со службой закрыто")));
                continue;
            }
        }
        if (socket.state() != QLocalSocket::ConnectedState) {
            request.done(failure(QStringLiteral("служба закрыла соединение")));
            continue;
        }
        const int id = ++nextId;
        const QJsonObject line{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                               {QStringLiteral("id"), id},
                               {QStringLiteral("method"), request.method},
                               {QStringLiteral("params"), request.params}};
        socket.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
        socket.waitForBytesWritten(AnswerLimitMs);
        std::optional<Answer> answer;
        while (!answer) {
            while (!socket.canReadLine() && socket.bytesAvailable() < LongestAnswer)
                if (!socket.waitForReadyRead(AnswerLimitMs))
                    break;
            if (!socket.canReadLine()) {
                answer = failure(QStringLiteral("служба не ответила"));
                socket.abort();
                break;
            }
            const QJsonObject o = QJsonDocument::fromJson(socket.readLine()).object();
            if (o.value(QStringLiteral("id")).toInt(-1) != id)
                continue; // a notification, or an answer to a request given up on
            if (o.contains(QStringLiteral("error"))) {
                const QJsonObject e = o.value(QStringLiteral("error")).toObject();
                const QJsonObject data = e.value(QStringLiteral("data")).toObject();
                answer = Answer{
                    QJsonValue(),
                    data.value(QStringLiteral("error")).toString(QStringLiteral("bad-input")),
                    data.value(QStringLiteral("message"))
                        .toString(e.value(QStringLiteral("message")).toString())};
            } else {
                answer = Answer{o.value(QStringLiteral("result")), QString(), QString()};
            }
        }
        request.done(*answer);
    }
}

} // namespace serviceclient
