// How soon `korlctl station` shows a unit's line after the unit is plugged in, and how long a
// station of many units takes. The station runs in-process over simulated modules that answer
// each report after 1 ms; units are plugged a few milliseconds apart, so several are set up at
// once. The floor is the same latency with one unit alone; the goal: the median unit's line within
// twice the floor.
//
//   bench_station [--runs N] [--units N] [--gap MS]
#include "BenchArguments.h"
#include "Korlctl.h"
#include "SimulatedBackend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

const char* const Profile = R"({"format": "korl-profile", "version": 1,
  "settings": {"speed": 19200, "address": 9, "run": "01:00:00", "sleep": "00:05:00",
               "sleep-mode": "modbus", "threshold": 11000},
  "wake": {"relay": true, "24v": false, "rs232": true, "lamp": true}})";

// Standard output that notes when each line is written.
class LineClock : public QIODevice {
public:
    explicit LineClock(const QElapsedTimer& clock) : m_clock(clock) { open(QIODevice::WriteOnly); }
    std::vector<std::pair<double, QByteArray>> lines;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        m_pending.append(data, int(size));
        for (int end; (end = int(m_pending.indexOf('\n'))) >= 0;) {
            lines.push_back({double(m_clock.nsecsElapsed()) / 1e6, m_pending.left(end)});
            m_pending.remove(0, end + 1);
        }
        return size;
    }

private:
    const QElapsedTimer& m_clock;
    QByteArray m_pending;
};

struct Run {
    std::vector<double> latencies; // ms from each unit's plug to its line
    double totalMs = 0;            // from the first plug to the last line
    bool ok = true;
};

Run station(int units, int gapMs, const QString& profile, const QString& ledger) {
    SimulatedBackend backend;
    std::map<QString, double> pluggedAt;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < units; ++i) {
        QTimer::singleShot(20 + i * gapMs, [&, i] {
            auto module = std::make_shared<ModuleSimulator>();
            module->setMeasurementDrift(false);
            module->setAnswerDelay(std::chrono::milliseconds(1));
            const QString serial = QStringLiteral("S%1").arg(i + 1, 4, 10, QLatin1Char('0'));
            module->setIdentity(QStringLiteral("KORL"), QStringLiteral("KORL"), serial);
            pluggedAt[serial] = double(clock.nsecsElapsed()) / 1e6;
            backend.plug(module);
        });
    }
    LineClock lines(clock);
    QTextStream out(&lines);
    QString err;
    QTextStream errStream(&err);
    korlctl::KorlctlContext context(backend, out, errStream);
    const int code = korlctl::runKorlctl({QStringLiteral("station"), profile,
                                          QStringLiteral("--json"), QStringLiteral("--count"),
                                          QString::number(units), QStringLiteral("--address-from"),
                                          QStringLiteral("1"), QStringLiteral("--ledger"), ledger},
                                         context);
    out.flush();
    Run run;
    run.ok = code == 0;
    double last = 0;
    for (const auto& [at, text] : lines.lines) {
        const QJsonObject o = QJsonDocument::fromJson(text).object();
        const QString serial = o.value(QStringLiteral("serial")).toString();
        if (!pluggedAt.count(serial))
            continue;
        run.ok =
            run.ok && o.value(QStringLiteral("result")).toString() == QLatin1String("verified");
        run.latencies.push_back(at - pluggedAt[serial]);
        last = std::max(last, at);
    }
    run.ok = run.ok && int(run.latencies.size()) == units;
    run.totalMs = last - (pluggedAt.empty() ? 0 : pluggedAt.begin()->second);
    if (!run.ok)
        std::fprintf(stderr, "station ended %d: %s\n", code, qPrintable(err));
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

const char Usage[] =
    "usage: bench_station [--runs N] [--units N] [--gap MS]\n"
    "Prints how soon `korlctl station` shows each unit after its plug (median over the units of N\n"
    "(5) runs), for one unit alone and for N (16) units plugged MS (5) ms apart, and the time of\n"
    "the whole run.\n";

} // namespace

int main(int argc, char* argv[]) {
    const BenchArguments args(
        argc, argv, Usage,
        {QStringLiteral("runs"), QStringLiteral("units"), QStringLiteral("gap")});
    const int runs = args.option(QStringLiteral("runs"), 5);
    const int units = args.option(QStringLiteral("units"), 16);
    const int gapMs = args.option(QStringLiteral("gap"), 5);
    QCoreApplication app(argc, argv);

    QTemporaryDir dir;
    const QString profile = dir.filePath(QStringLiteral("bench.json"));
    QFile file(profile);
    if (!file.open(QIODevice::WriteOnly) || file.write(Profile) < 0 || !file.flush())
        return 1;
    file.close();

    std::vector<double> floor, latencies, totals;
    // Run -1 warms up and is not counted. Each run has a ledger of its own, so that no unit
    // counts as set up before.
    for (int r = -1; r < runs; ++r) {
        const Run one =
            station(1, gapMs, profile, dir.filePath(QStringLiteral("one-%1.sqlite").arg(r + 1)));
        const Run many = station(units, gapMs, profile,
                                 dir.filePath(QStringLiteral("many-%1.sqlite").arg(r + 1)));
        if (!one.ok || !many.ok) {
            std::printf("not every unit was verified\n");
            return 1;
        }
        if (r < 0)
            continue;
        floor.insert(floor.end(), one.latencies.begin(), one.latencies.end());
        latencies.insert(latencies.end(), many.latencies.begin(), many.latencies.end());
        totals.push_back(many.totalMs);
    }
    const double floorMs = median(floor);
    const double unitMs = median(latencies);
    std::printf("station, units answering after 1 ms, plugged %d ms apart, %d runs\n", gapMs, runs);
    std::printf(" 1 unit:   plug to line %6.1f ms (the floor)\n", floorMs);
    std::printf("%2d units:  plug to line %6.1f ms median, %.1f ms max, %.2f x the floor; "
                "whole run %.1f ms\n",
                units, unitMs, *std::max_element(latencies.begin(), latencies.end()),
                floorMs > 0 ? unitMs / floorMs : 0.0, median(totals));
    return 0;
}
