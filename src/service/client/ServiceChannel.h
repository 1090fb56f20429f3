#pragma once
// One connection to korl-service for a program that talks to modules through it (korlctl):
// requests from any thread, answered on a thread of the channel's own.
//
// Threads: the channel's thread owns the QLocalSocket (made, used and destroyed there, with no
// event loop: it waits in waitForReadyRead). call() and post() may come from any thread: requests
// wait in a queue under one mutex and a condition variable wakes the channel's thread; answers go
// back to each caller's callback on the channel's thread. The destructor closes the queue (calls
// still waiting are answered with an error), wakes the thread and joins it; a request under way
// ends within its own limit.
#include <QJsonObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace serviceclient {

// A service's answer: the result, or the error's identifier and message.
struct Answer {
    QJsonValue result;
    QString error; // empty: the result holds
    QString message;
};

class ServiceChannel {
public:
    // Connects to `name` and checks hello's protocol and the capabilities `needed`. Null with
    // *error set (Russian) when there is no service there, or one this program cannot use.
    static std::unique_ptr<ServiceChannel> connect(const QString& name, const QStringList& needed,
                                                   QString* error);
    ~ServiceChannel();
    ServiceChannel(const ServiceChannel&) = delete;
    ServiceChannel& operator=(const ServiceChannel&) = delete;

    using Callback = std::function<void(const Answer&)>;
    // Queues a request; `done` runs on the channel's thread once it is answered (or failed).
    void post(const QString& method, const QJsonObject& params, Callback done);
    // A request waited for (any thread but the channel's).
    Answer call(const QString& method, const QJsonObject& params = {});

private:
    explicit ServiceChannel(const QString& name);
    void run();

    struct Request {
        QString method;
        QJsonObject params;
        Callback done;
    };
    const QString m_name;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Request> m_queue;     // guarded by m_mutex
    bool m_closed = false;           // guarded by m_mutex
    std::optional<bool> m_connected; // guarded by m_mutex: set once the thread has tried
    std::thread m_thread;
};

} // namespace serviceclient
