#pragma once
// korl-service: owns every attached module while it runs (each one's lock held, its session on
// a worker of its own) and serves clients on a local socket with JSON-RPC 2.0 (JsonRpc.h).
//
// Threads (docs/threads.md):
// - the main thread runs the local server, every client's socket, the device watcher, the scan
//   that opens modules, the dispatch of requests and every answer and notification;
// - each held module's ops::ModuleWorker runs that module's jobs one at a time and polls it
//   while a client subscribes; jobs hand their results back through the inbox below (one mutex,
//   a queued call carrying nothing wakes the main thread) and carry client and module numbers,
//   never pointers, so that a result for a client or module gone meanwhile is dropped;
// - at shutdown the workers are destroyed first (each joins once its job under way has ended
//   within the link's limits), then the inbox; a wake still posted dies with this object.
#include "ClientConnection.h"
#include "Environment.h"
#include "JsonRpc.h"
#include "ModuleWorker.h"
#include "OpError.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

class DeviceWatcher;
class QLocalServer;

namespace service {

struct ServiceOptions {
    QString socketName;             // a path (Linux) or a pipe's name (Windows)
    long long activatedSocket = -1; // a listening descriptor from systemd, else -1
    QString ledgerAddress;          // empty: KORL_LEDGER, else the default file
    std::chrono::milliseconds pollPeriod{250};
    ClientConnection::Limits limits;
    int maxClients = 1000;
    int listenBacklog = 512;
    size_t jobsPerModule = 64;     // waiting jobs of one module before a request is refused
    int requestsPerClient = 32;    // requests of one client under way before more are refused
    QStringList extraCapabilities; // "simulated"
};

// What a method ends with: a result, or an error with the operation's identifier.
struct Outcome {
    QJsonValue result;
    std::optional<ops::OpError> error; // set: an error object instead of the result
    int code = rpc::OperationFailed;
    QString message;    // Russian
    QJsonObject detail; // more keys for the error's data (the change record)
    static Outcome failed(ops::OpError error, const QString& message,
                          int code = rpc::OperationFailed);
};

class Service : public QObject {
    Q_OBJECT
public:
    static constexpr int Protocol = 1;

    Service(HidBackend& backend, ops::Environment& environment, ServiceOptions options,
            QObject* parent = nullptr);
    ~Service() override;

    // Listens (or takes systemd's socket) and opens the attached modules. False with *error.
    bool start(QString* error);
    QStringList capabilities() const;
    const QString& socketName() const { return m_options.socketName; }

private:
    struct Client {
        ClientConnection* connection = nullptr;
        int underWay = 0;
        std::set<QString> subscriptions; // module keys
    };
    struct Held {
        quint64 id = 0;
        ops::ModuleEntry entry;
        QString key; // the serial, else the path: what a subscription names across a re-plug
        std::unique_ptr<ops::ModuleWorker> worker; // null: not held (heldError says why)
        ops::OpError heldError = ops::OpError::None;
        QString heldMessage;
        bool failing = false; // the last poll failed: said once, until it answers again
    };
    // A job's answer, on the worker thread: hands it to the main thread.
    using Finish = std::function<void(Outcome)>;

    // Service.cpp: the server, clients, the inbox.
    void acceptClients();
    void handleLine(quint64 client, const QByteArray& line);
    void refuseLongLine(quint64 client);
    void clientGone(quint64 client);
    void answer(quint64 client, const QJsonValue& id, const Outcome& outcome);
    void notify(const QString& moduleKey, const QString& method, const QJsonObject& params);
    void toMain(std::function<void()> work); // any thread
    Q_INVOKABLE void takeInbox();

    // ServiceModules.cpp: holding modules, polling, events.
    void scan();
    void hold(const ops::ModuleEntry& entry);
    Held* find(quint64 id);
    // The module of params["module"] (a path, serial or number, or the only one), held: null
    // with *refusal set otherwise.
    Held* chooseHeld(const QJsonObject& params, Outcome* refusal);
    void updatePolling(Held& held);
    bool subscribed(const QString& key) const;
    void polled(quint64 module, LinkError error, const TStatusReport& report,
                const QDateTime& arrived);
    // Runs `work` on the module's worker; its outcome answers the client.
    void onModule(quint64 client, const QJsonValue& id, Held& held,
                  std::function<Outcome(ops::HeldModule&)> work);
    ops::LedgerRecorder* ledgerOf(ops::HeldModule& module, QString* error);
    // The ledger the service's rows go to (--ledger, else KORL_LEDGER, else the default file).
    QString ledgerAddress() const;
    ops::LedgerStamp stampOf(const QJsonObject& params, const QString& command) const;

    // ServiceMethods.cpp: the methods.
    void call(quint64 client, const rpc::Request& request);
    Outcome hello() const;
    Outcome modulesList();
    Outcome ledgerQuery(const QJsonObject& params);
    void subscribe(quint64 client, const QJsonObject& params, const QJsonValue& id, bool on);
    void moduleMethod(quint64 client, const rpc::Request& request);
    // module.apply to every held module at once.
    void applyAll(quint64 client, const rpc::Request& request);
    // The job of one settings change with its read-back and ledger row; tells the module's
    // subscribers once something was sent. `own`: what the unit got of its own (its address, its
    // values file's row), named in the record.
    std::function<Outcome(ops::HeldModule&)>
    changeJob(const ops::ModuleEntry& entry, const QString& key, const SettingsValues& wanted,
              const ops::LedgerStamp& stamp, const SettingsValues& own = {});
    void notifyChanged(const QString& key, const ops::ModuleEntry& entry, const Outcome& outcome);

    HidBackend& m_backend;
    ops::Environment& m_environment;
    const ServiceOptions m_options;
    QLocalServer* m_server = nullptr;
    std::unique_ptr<DeviceWatcher> m_watcher;
    std::map<quint64, Client> m_clients;
    quint64 m_nextClient = 1;
    std::vector<std::unique_ptr<Held>> m_modules;
    quint64 m_nextModule = 1;

    std::mutex m_inboxMutex;
    std::deque<std::function<void()>> m_inbox; // guarded by m_inboxMutex
    bool m_wakePosted = false;                 // guarded by m_inboxMutex
};

} // namespace service
