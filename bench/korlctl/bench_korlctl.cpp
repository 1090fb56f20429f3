// How long `korlctl profile apply --all` takes, read-back included, as the number of modules
// grows. The commands run in-process over simulated modules that answer each report after 1 ms;
// each module gets the whole profile (settings block and four wake flags) and its ledger row (a
// SQLite file in a temporary folder). The goal: 32 modules in at most 1.5 times the time of one,
// and under 1 s. Each line also names the threads its writes took from the shared pool.
//
//   bench_korlctl [--runs N]
#include "BenchArguments.h"
#include "Korlctl.h"
#include "SimulatedBackend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

const char* const Profile = R"({"format": "korl-profile", "version": 1,
  "settings": {"speed": 19200, "address": 9, "run": "01:00:00", "sleep": "00:05:00",
               "sleep-mode": "modbus", "threshold": 11000},
  "wake": {"relay": true, "24v": false, "rs232": true, "lamp": true}})";

// One batch over `count` fresh modules; returns its wall time in ms, or -1 when not every module
// was verified. *cpuMs: the process's CPU time meanwhile (every thread); *writerThreads: the
// threads its writes took.
double timeBatch(int count, const QString& profile, double* cpuMs, size_t* writerThreads) {
    SimulatedBackend backend;
    backend.setNotifications(false);
    for (int i = 0; i < count; ++i) {
        auto module = std::make_shared<ModuleSimulator>();
        module->setMeasurementDrift(false);
        module->setAnswerDelay(std::chrono::milliseconds(1));
        module->setIdentity(QStringLiteral("KORL"), QStringLiteral("KORL"),
                            QStringLiteral("B%1").arg(i + 1, 4, 10, QLatin1Char('0')));
        backend.plug(module);
    }
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    QElapsedTimer clock;
    const std::clock_t cpuStart = std::clock();
    clock.start();
    int code;
    {
        // Inside the timing: the context's writer threads end with it, as at korlctl's exit.
        korlctl::KorlctlContext context(backend, outStream, errStream);
        code = korlctl::runKorlctl(
            {QStringLiteral("profile"), QStringLiteral("apply"), profile, QStringLiteral("--all")},
            context);
        *writerThreads = context.writePool->threadCount();
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    *cpuMs = double(std::clock() - cpuStart) * 1000.0 / CLOCKS_PER_SEC;
    return code == 0 ? ms : -1;
}

const char Usage[] =
    "usage: bench_korlctl [--runs N]\n"
    "Times `korlctl profile apply --all` with read-back over 1, 8, 32 and 64 simulated modules,\n"
    "with the ledger on disk and in memory, in N (7) runs.\n";

} // namespace

int main(int argc, char* argv[]) {
    const int runs = BenchArguments(argc, argv, Usage, {QStringLiteral("runs")})
                         .option(QStringLiteral("runs"), 7);
    QCoreApplication app(argc, argv);

    QTemporaryDir dir;
    const QString profile = dir.filePath(QStringLiteral("bench.json"));
    QFile file(profile);
    if (!file.open(QIODevice::WriteOnly) || file.write(Profile) < 0)
        return 1;
    file.close();

    // Rows go to a ledger of the run's own, never to the user's: on the disk, where each commit
    // waits for it as on a station, and where there is one, in memory (/dev/shm), which leaves
    // the modules' own cost.
    std::vector<std::pair<const char*, QString>> ledgers = {
        {"ledger on disk", dir.filePath(QStringLiteral("ledger.sqlite"))}};
    QTemporaryDir memory(QStringLiteral("/dev/shm/bench_korlctl-XXXXXX"));
    if (memory.isValid())
        ledgers.push_back({"ledger in memory", memory.filePath(QStringLiteral("ledger.sqlite"))});

    // Each run times every size in turn, so that a machine whose load drifts (a shared host)
    // weighs on all sizes alike; "x one module" is the median of each run's own ratio.
    const std::vector<int> counts = {1, 8, 32, 64};
    for (const auto& [name, ledger] : ledgers) {
        qputenv("KORL_LEDGER", ledger.toUtf8());
        std::printf("profile apply --all with read-back, modules answering after 1 ms, %s, "
                    "median of %d\n",
                    name, runs);
        std::vector<std::vector<double>> times(counts.size()), cpu(counts.size()),
            ratios(counts.size());
        std::vector<std::vector<size_t>> writers(counts.size());
        // Run -1 warms up (the ledger file is made, the libraries loaded) and is not counted.
        for (int r = -1; r < runs; ++r) {
            double one = 0;
            for (size_t c = 0; c < counts.size(); ++c) {
                double cpuMs = 0;
                size_t writerThreads = 0;
                const double ms = timeBatch(counts[c], profile, &cpuMs, &writerThreads);
                if (ms < 0) {
                    std::printf("%2d modules: not every module verified\n", counts[c]);
                    return 1;
                }
                if (c == 0)
                    one = ms;
                if (r < 0)
                    continue;
                times[c].push_back(ms);
                cpu[c].push_back(cpuMs);
                ratios[c].push_back(ms / one);
                writers[c].push_back(writerThreads);
            }
        }
        const auto median = [](auto values) {
            std::sort(values.begin(), values.end());
            return values[values.size() / 2];
        };
        for (size_t c = 0; c < counts.size(); ++c) {
            const auto [least, most] = std::minmax_element(times[c].begin(), times[c].end());
            std::printf("%2d modules: %7.1f ms (min %.1f, max %.1f), %.2f x one module; CPU %.1f "
                        "ms; writer threads %zu\n",
                        counts[c], median(times[c]), *least, *most, median(ratios[c]),
                        median(cpu[c]), median(writers[c]));
        }
    }
    return 0;
}
