// The service in-process over simulated modules, through a real local socket: answers, a
// subscriber told of another client's change and of an unplug, and a client that goes while its
// change is under way (the change still ends, in the ledger).
#include "Ledger.h"
#include "Service.h"
#include "SimulatedBackend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Runs the service in the test's own thread and talks to it as its clients do, in lines of JSON
// over a local socket. Peer is such a client: it sends requests, reads one message per line, and
// sets aside what comes ahead of an awaited answer, for waitFor to take before it reads the socket
// again. Its waits for messages must keep the event loop turning, or the service could not reply.
// TestService builds the module, environment and service anew for each test, and checks effects in
// the simulator and the ledger as well as the answers.
class Peer {
public:
    explicit Peer(const QString& name) {
        m_socket.connectToServer(name);
        if (!m_socket.waitForConnected(5000))
            qFatal("not connected");
    }
    void send(const QString& method, const QJsonObject& params = {}, int id = 1) {
        // The newline ends the message. Compact JSON has none inside, as a line break in a string
        // is written as an escape.
        const QJsonObject o{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}};
        m_socket.write(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
        m_socket.flush();
    }
    // The next message; processes events (the service is in this thread) until it comes.
    QJsonObject next(int timeoutMs = 10000) {
        QElapsedTimer t;
        t.start();
        while (!m_socket.canReadLine() && t.elapsed() < timeoutMs)
            QTest::qWait(5);
        // Timing out gives an empty object, which answer() and waitFor() take as the end of their
        // wait.
        if (!m_socket.canReadLine())
            return {};
        return QJsonDocument::fromJson(m_socket.readLine()).object();
    }
    // The answer to `id`, notifications before it kept.
    QJsonObject answer(int id = 1) {
        for (;;) {
            const QJsonObject o = next();
            // A notification has no id and so reads as -1, which does not match the default id of
            // 1. An empty object is returned as it is, so a timeout ends the loop.
            if (o.isEmpty() || o.value("id").toInt(-1) == id)
                return o;
            notifications.append(o);
        }
    }
    QJsonObject call(const QString& method, const QJsonObject& params = {}) {
        send(method, params);
        return answer();
    }
    // Waits for a notification `method` that `match` takes.
    bool waitFor(const QString& method, const std::function<bool(const QJsonObject&)>& match) {
        // The count bounds the wait when other messages keep coming and next() does not time out.
        // Messages that do not match are dropped, so a test has to wait for events in the order in
        // which they happen.
        for (int i = 0; i < 200; ++i) {
            QJsonObject o;
            if (!notifications.isEmpty()) {
                o = notifications.first().toObject();
                notifications.removeFirst();
            } else {
                o = next();
            }
            if (o.isEmpty())
                return false;
            if (o.value("method") == method && match(o.value("params").toObject()))
                return true;
        }
        return false;
    }
    QLocalSocket m_socket;
    QJsonArray notifications;
};

} // namespace

class TestService : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    SimulatedBackend m_backend;
    std::shared_ptr<ModuleSimulator> m_module;
    std::unique_ptr<ops::Environment> m_environment;
    std::unique_ptr<service::Service> m_service;

private slots:
    void init() {
        m_module = m_backend.plugModule();
        m_environment = std::make_unique<ops::Environment>(m_backend);
        service::ServiceOptions options;
        // Nothing here makes the subfolder "s"; start() has to.
        options.socketName = m_dir.path() + "/s/service.sock";
        options.ledgerAddress = m_dir.path() + "/ledger.sqlite";
        options.pollPeriod = 20ms;
        m_service = std::make_unique<service::Service>(m_backend, *m_environment, options);
        QString error;
        QVERIFY2(m_service->start(&error), qPrintable(error));
    }
    void cleanup() {
        // The reverse of the order in init(): the service was given the environment by reference,
        // so it goes first, and the module is unplugged last.
        m_service.reset();
        m_environment.reset();
        m_backend.unplugAll();
    }

    void answersInTheSchemasKeys() {
        Peer peer(m_service->socketName());
        const QJsonObject hello = peer.call("hello").value("result").toObject();
        QCOMPARE(hello.value("protocol").toInt(), 1);
        QVERIFY(hello.value("capabilities").toArray().contains("module.exchange"));
        const QJsonObject set =
            peer.call("module.set", {{"changes", QJsonObject{{"relay", true}, {"address", 12}}}});
        QCOMPARE(set.value("result")["result"].toString(), "verified");
        const QJsonObject status = peer.call("module.status").value("result").toObject();
        QCOMPARE(status["outputs"]["relay"].toBool(), true);
        QCOMPARE(status["settings"]["address"].toInt(), 12);
        // Read from the simulator itself, so the address is known to have reached the module and
        // not just the service's answer.
        QCOMPARE(int(m_module->status().ModbusAddress), 12);
        // "x" is no setting of the module. The reason is a word in the error's data, which a
        // client can test without reading the message.
        const QJsonObject refused = peer.call("module.set", {{"changes", QJsonObject{{"x", 1}}}});
        QCOMPARE(refused["error"]["data"]["error"].toString(), "bad-input");
    }

    void aSubscriberSeesAnotherClientsChangeAndTheUnplug() {
        Peer logger(m_service->socketName());
        QVERIFY(logger.call("readings.subscribe").contains("result"));
        // Seeing the relay off first makes the later report with it on proof of a change.
        QVERIFY(logger.waitFor("readings.report", [](const QJsonObject& p) {
            return p["outputs"]["relay"] == false;
        }));
        // A second connection makes the change, so the logger can learn of it only through
        // notifications.
        Peer setter(m_service->socketName());
        QVERIFY(setter.call("module.set", {{"changes", QJsonObject{{"relay", true}}}})
                    .contains("result"));
        QVERIFY(logger.waitFor("module.event",
                               [](const QJsonObject& p) { return p["event"] == "changed"; }));
        QVERIFY(logger.waitFor("readings.report",
                               [](const QJsonObject& p) { return p["outputs"]["relay"] == true; }));
        m_backend.unplug(m_module);
        QVERIFY(logger.waitFor("module.event",
                               [](const QJsonObject& p) { return p["event"] == "unplugged"; }));
        m_backend.plug(m_module);
        QVERIFY(logger.waitFor("module.event",
                               [](const QJsonObject& p) { return p["event"] == "plugged"; }));
    }

    void aClientGoneMidChangeLeavesItInTheLedger() {
        m_module->setAnswerDelay(100ms);
        {
            Peer peer(m_service->socketName());
            // send() and not call(), which would wait for the answer that this client must not
            // live to see.
            peer.send("module.set", {{"changes", QJsonObject{{"threshold", 9999}}}});
            // Turns the event loop so that the service can read the request. At 50 ms the module,
            // which takes 100 ms to answer, still has the change under way.
            QTest::qWait(50);
            // abort() closes the socket at once, unlike a disconnect that first waits for pending
            // data to be written.
            peer.m_socket.abort();
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_module->status().VoltageThreshold, 9999, 10000);
        QString error;
        QList<LedgerRecord> rows;
        // The module can hold the new threshold before the row is written, so the ledger has its
        // own wait. The macro runs the lambda again on each try, which is why it opens the ledger
        // afresh and clears the rows.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const auto ledger = Ledger::openForReading(m_dir.path() + "/ledger.sqlite", &error);
                rows.clear();
                return ledger && ledger->query({}, &rows, &error) && !rows.isEmpty() &&
                       rows.back().result == "passed";
            }(),
            10000);
        m_module->setAnswerDelay(0ms);
    }
};

QTEST_GUILESS_MAIN(TestService)
#include "tst_service.moc"
