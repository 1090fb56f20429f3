// korl-service's figures, over its simulated modules (answers at once):
// - a module.status round trip through the service (a connected client), against korlctl
//   (korlctl-sim, process start included, as a script pays it) and the in-process call (ops: a
//   session's exchange, no service);
// - the delay of a readings.report from the moment the service had the module's answer to a
//   subscribed client reading it at once (the report's "time" has milliseconds: figures are
//   within 1 ms);
// - the service's CPU with 10 clients, each subscribed to a module of its own at 4 Hz (goal:
//   at most 1 % of one core);
// - the service's resident memory over that run of notifications (goal: flat).
//
//   bench_service [--runs N] [--seconds S]
#include "BenchArguments.h"
#include "Commands.h"
#include "ModuleSession.h"
#include "SimulatedBackend.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

const char* const Usage = "usage: bench_service [--runs N] [--seconds S]\n"
                          "  --runs N     round trips of each kind (200)\n"
                          "  --seconds S  length of the 10-client run (20)\n";

double median(std::vector<double> v) {
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}

// A client on the service's socket, blocking: the bench has no event loop of its own to run.
class Client {
public:
    explicit Client(const QString& name) {
        for (int i = 0; i < 100 && m_socket.state() != QLocalSocket::ConnectedState; ++i) {
            m_socket.connectToServer(name);
            if (!m_socket.waitForConnected(100))
                usleep(50000);
        }
    }
    bool connected() const { return m_socket.state() == QLocalSocket::ConnectedState; }
    void send(const QString& method, const QJsonObject& params) {
        const QJsonObject o{
            {"jsonrpc", "2.0"}, {"id", ++m_id}, {"method", method}, {"params", params}};
        m_socket.write(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
        m_socket.flush();
    }
    QJsonObject next() {
        while (!m_socket.canReadLine())
            if (!m_socket.waitForReadyRead(5000))
                return {};
        return QJsonDocument::fromJson(m_socket.readLine()).object();
    }
    QJsonObject call(const QString& method, const QJsonObject& params = {}) {
        send(method, params);
        for (;;) {
            const QJsonObject o = next();
            if (o.isEmpty() || o.value("id").toInt() == m_id)
                return o;
        }
    }
    // Takes what has come without waiting; returns how many lines.
    template <class F> int drain(F&& each) {
        int n = 0;
        m_socket.waitForReadyRead(0);
        while (m_socket.canReadLine()) {
            each(QJsonDocument::fromJson(m_socket.readLine()).object());
            ++n;
        }
        return n;
    }

private:
    QLocalSocket m_socket;
    int m_id = 0;
};

// The service's CPU time (user + system) in clock ticks, and resident memory in KiB.
bool processFigures(qint64 pid, double* cpuSeconds, long* rssKiB) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 22)
        return false;
    *cpuSeconds =
        double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
    *rssKiB = fields[21].toLong() * sysconf(_SC_PAGESIZE) / 1024;
    return true;
}

struct Service {
    QTemporaryDir dir;
    QProcess process;
    QString socket;
    explicit Service(int modules) {
        socket = dir.path() + "/korl/service.sock";
        process.setProgram(QStringLiteral(KORL_SERVICE_PROGRAM));
        process.setArguments({"--simulated", QString::number(modules), "--socket", socket,
                              "--ledger", dir.path() + "/ledger.sqlite"});
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        process.waitForStarted();
    }
    ~Service() {
        process.terminate();
        process.waitForFinished(10000);
    }
};

double inProcessMicroseconds(int runs) {
    SimulatedBackend backend;
    backend.setNotifications(false);
    backend.plugModule();
    ops::Environment environment(backend);
    ops::ModuleSession session;
    QString message;
    if (ops::openSession(ops::attachedModules(backend).front(), environment, &session, &message) !=
        ops::OpError::None)
        return -1;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        TStatusReport report;
        if (session.link->exchange(CmdStatus, &report) != LinkError::None)
            return -1;
        times.push_back(double(t.nsecsElapsed()) / 1e3);
    }
    return median(times);
}

double serviceMicroseconds(int runs) {
    Service service(1);
    Client client(service.socket);
    if (!client.connected())
        return -1;
    client.call("hello");
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        if (!client.call("module.status").contains("result"))
            return -1;
        times.push_back(double(t.nsecsElapsed()) / 1e3);
    }
    return median(times);
}

// From the service having a module's answer to a subscribed client reading the report, read as
// soon as it comes: `count` reports at 4 Hz.
std::vector<double> notificationDelays(int count) {
    Service service(1);
    Client client(service.socket);
    std::vector<double> delays;
    if (!client.connected() || !client.call("readings.subscribe").contains("result"))
        return delays;
    while (int(delays.size()) < count) {
        const QJsonObject o = client.next();
        if (o.isEmpty())
            break;
        if (o.value("method") != "readings.report")
            continue;
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime sent =
            QDateTime::fromString(o["params"]["time"].toString(), Qt::ISODateWithMs);
        delays.push_back(double(sent.msecsTo(now)));
    }
    return delays;
}

double korlctlMicroseconds(int runs) {
#ifdef KORLCTL_SIM_PROGRAM
    std::vector<double> times;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KORL_SIM_MODULES", "serial=000001");
    for (int i = 0; i < runs; ++i) {
        QProcess p;
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(QStringLiteral(KORLCTL_SIM_PROGRAM), {"status", "--json"});
        if (!p.waitForFinished(10000) || p.exitCode() != 0)
            return -1;
        times.push_back(double(t.nsecsElapsed()) / 1e3);
    }
    return median(times);
#else
    (void)runs;
    return -1;
#endif
}

} // namespace

int main(int argc, char* argv[]) {
    const BenchArguments args(argc, argv, Usage, {"runs", "seconds"});
    QCoreApplication app(argc, argv);
    const int runs = args.option("runs", 200);
    const int seconds = args.option("seconds", 20);

    std::printf("module.status round trip, median of %d:\n", runs);
    std::printf("  in-process (ops, no service)      %10.1f µs\n", inProcessMicroseconds(runs));
    std::printf("  through korl-service              %10.1f µs\n", serviceMicroseconds(runs));
    const double korlctl = korlctlMicroseconds(std::min(runs, 50));
    if (korlctl >= 0)
        std::printf("  korlctl status --json (process)   %10.1f µs\n", korlctl);
    else
        std::printf("  korlctl status --json (process)   not built (tests off)\n");

    const std::vector<double> delays = notificationDelays(40);
    std::printf("\nnotification delay over %zu reports: median %.0f ms, most %.0f ms (the report's "
                "time has ms)\n",
                delays.size(), median(delays), percentile(delays, 1.0));

    // Ten clients, each subscribed to a module of its own: the service polls ten at 4 Hz.
    constexpr int Clients = 10;
    Service service(Clients);
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < Clients; ++i) {
        clients.push_back(std::make_unique<Client>(service.socket));
        if (!clients.back()->connected() ||
            !clients.back()->call("readings.subscribe", {{"module", i + 1}}).contains("result")) {
            std::fprintf(stderr, "bench_service: client %d not subscribed\n", i + 1);
            return 1;
        }
    }
    long reports = 0;
    double cpuStart = 0, cpuEnd = 0;
    long rssStart = 0, rssEnd = 0, rssMax = 0;
    QThread::msleep(1000); // past start-up; what came meanwhile is not counted
    for (auto& c : clients)
        c->drain([](const QJsonObject&) {});
    processFigures(service.process.processId(), &cpuStart, &rssStart);
    QElapsedTimer run;
    run.start();
    std::printf("\n%d clients subscribed at 4 Hz for %d s:\n", Clients, seconds);
    std::printf("  %6s %10s %10s\n", "s", "reports", "RSS KiB");
    int lastPrinted = 0;
    while (run.elapsed() < qint64(seconds) * 1000) {
        QThread::msleep(20);
        for (auto& c : clients)
            reports += c->drain([](const QJsonObject&) {});
        const int s = int(run.elapsed() / 1000);
        if (s != lastPrinted && s % std::max(1, seconds / 5) == 0) {
            double cpu = 0;
            long rss = 0;
            processFigures(service.process.processId(), &cpu, &rss);
            rssMax = std::max(rssMax, rss);
            std::printf("  %6d %10ld %10ld\n", s, reports, rss);
            lastPrinted = s;
        }
    }
    const double wall = double(run.nsecsElapsed()) / 1e9;
    processFigures(service.process.processId(), &cpuEnd, &rssEnd);
    std::printf("  service CPU: %.2f %% of one core (goal ≤ 1 %%)\n",
                100.0 * (cpuEnd - cpuStart) / wall);
    std::printf("  reports: %ld (%.1f per second, 40 expected)\n", reports, double(reports) / wall);
    std::printf("  service RSS: %ld KiB at start, %ld KiB at the end, %ld KiB most\n", rssStart,
                rssEnd, std::max(rssMax, rssEnd));
    return 0;
}
