// What one answered command exchange costs through the real main window, what the status poll
// and a silent module cost in CPU time, and how the poll keeps its rhythm under a flood of
// unsolicited reports. Prints figures; not a test.
//
// The window runs offscreen over a simulated module. For each answer delay of the module the poll
// timer is kept off and CmdStatus is exchanged N times by each model (ExchangeModels.h: the old
// program's, thread-per-write with 1 ms passes, the program's own), taking turns, so every ratio
// comes from one run; "adds" is the exchange time minus the answer delay. Then: the CPU time of a
// wait that a silent module lets run out, per model; the poll as in the program (250 ms after
// each exchange) with its CPU time; the poll while the module sends 0, 1000 and 5000 unsolicited
// status reports a second (no answers: EndMark 0), with the gaps between status requests and the
// resident memory.
//
//   bench_exchange [--exchanges N] [--poll-seconds S] [--flood-seconds S]
#include "Appearance.h"
#include "Application.h"
#include "BenchArguments.h"
#include "Commands.h"
#include "EventWait.h"
#include "ExchangeModels.h"
#include "frmMain.h"
#include "frmMainExchange.h"
#include "Limits.h"
#include "ProgramState.h"
#include "ProgramWindows.h"
#include "ResidentMemory.h"
#include "SimulatedBackend.h"
#include "TimedBackend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Nearest-rank percentile of sorted values.
double percentile(const std::vector<double>& sorted, double p) {
    const size_t rank = size_t(std::max(1.0, std::ceil(p / 100.0 * double(sorted.size()))));
    return sorted[std::min(rank, sorted.size()) - 1];
}

struct Figures {
    double median, p99, max;
};

const char* modelName(ExchangeModel model) {
    switch (model) {
    case ExchangeModel::OldProgram:
        return "old program: thread, sleep 1 ms";
    case ExchangeModel::ThreadPerWrite:
        return "thread per write, 1 ms passes";
    case ExchangeModel::Program:
        return "writer thread, wait to event";
    }
    return "";
}
constexpr ExchangeModel Models[] = {ExchangeModel::OldProgram, ExchangeModel::ThreadPerWrite,
                                    ExchangeModel::Program};

// Runs `count` CmdStatus exchanges per model, the models taking turns, with the poll kept off;
// returns each model's times in ms, sorted.
std::vector<std::vector<double>> timeExchanges(ExchangeModels& models, ModuleSimulator& module,
                                               int count) {
    std::vector<std::vector<double>> ms(std::size(Models));
    module.clearWrittenReports();
    const int errorsBefore = TUSBData.ErrorCount;
    QElapsedTimer clock;
    for (int i = 0; i < count; ++i) {
        for (size_t m = 0; m < std::size(Models); ++m) {
            clock.start();
            models.exchange(Models[m]);
            ms[m].push_back(double(clock.nsecsElapsed()) / 1e6);
            // The wait has just enabled the poll again; nothing ran since, so no tick is due yet.
            SetTimerEnabled(formMain->tmUpdater, false);
        }
    }
    // Every exchange wrote exactly one report and was answered: no poll ran in between.
    const size_t written = module.writtenCount();
    const size_t expected = size_t(count) * std::size(Models);
    if (written != expected || TUSBData.ErrorCount != errorsBefore)
        std::fprintf(stderr, "warning: %zu reports written for %zu exchanges, %d errors counted\n",
                     written, expected, TUSBData.ErrorCount - errorsBefore);
    for (auto& v : ms)
        std::sort(v.begin(), v.end());
    return ms;
}

double processCpuSeconds();

// CPU time of one answer wait that runs out (a silent module), per model, as % of one core.
void timeSilentWaits(ModuleSimulator& module) {
    module.setSilent(true);
    std::printf("%-34s  %10s  %10s  %12s\n", "", "wait, s", "CPU, s", "% of a core");
    for (ExchangeModel model : Models) {
        AnswerReceived = 0;
        QElapsedTimer wall;
        wall.start();
        const double cpuBefore = processCpuSeconds();
        if (model == ExchangeModel::Program)
            WaitForAnswer(WindowLimits::current().AnswerLimitPasses);
        else
            ExchangeModels::waitForAnswer(model, WindowLimits::current().AnswerLimitPasses);
        const double cpu = processCpuSeconds() - cpuBefore;
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        SetTimerEnabled(formMain->tmUpdater, false);
        std::printf("%-34s  %10.3f  %10.3f  %12.2f\n", modelName(model), seconds, cpu,
                    cpu / seconds * 100.0);
    }
    module.setSilent(false);
}

// The poll as in the program while the module floods the host with unsolicited status reports.
void timeFlood(TimedBackend& timed, ModuleSimulator& module, int seconds) {
    std::printf("%12s  %12s  %12s  %10s  %14s  %14s  %8s\n", "reports/s", "median gap", "max gap",
                "requests", "RSS before KiB", "RSS after KiB", "CPU %");
    for (int perSecond : {0, 1000, 5000}) {
        module.setUnsolicitedStatus(perSecond ? std::chrono::microseconds(1000000 / perSecond)
                                              : std::chrono::microseconds(0),
                                    0);
        const long rssBefore = residentKiB();
        timed.takeStatusWrites();
        timed.setRecording(true);
        SetTimerEnabled(formMain->tmUpdater, true);
        const double cpuBefore = processCpuSeconds();
        // The simulator keeps every report it sent for the tests; that record is not the
        // program's memory, so it is emptied as it goes.
        QTimer forget;
        QObject::connect(&forget, &QTimer::timeout, [&module] { module.clearSentReports(); });
        forget.start(100);
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
        forget.stop();
        module.clearSentReports();
        const double cpu = processCpuSeconds() - cpuBefore;
        timed.setRecording(false);
        SetTimerEnabled(formMain->tmUpdater, false);
        module.setUnsolicitedStatus(std::chrono::microseconds(0));
        const long rssAfter = residentKiB();
        const std::vector<TimedBackend::Clock::time_point> writes = timed.takeStatusWrites();
        std::vector<double> gaps;
        for (size_t i = 1; i < writes.size(); ++i)
            gaps.push_back(
                std::chrono::duration<double, std::milli>(writes[i] - writes[i - 1]).count());
        std::sort(gaps.begin(), gaps.end());
        std::printf("%12d  %12.3f  %12.3f  %10zu  %14ld  %14ld  %8.2f\n", perSecond,
                    gaps.empty() ? 0.0 : percentile(gaps, 50), gaps.empty() ? 0.0 : gaps.back(),
                    writes.size(), rssBefore, rssAfter, cpu / seconds * 100.0);
        // What is still queued drains before the next rate.
        QEventLoop drain;
        QTimer::singleShot(300, &drain, &QEventLoop::quit);
        drain.exec();
    }
}

// The same exchanges with SendCommand's steps timed one by one: the write (worker start, device
// write, join) and the answer wait. Diagnosis only; the figures above are what callers see.
void timeSteps(ModuleSimulator& module, int count) {
    std::vector<double> write, wait;
    module.clearWrittenReports();
    QElapsedTimer clock;
    for (int i = 0; i < count; ++i) {
        ClearOutReport();
        TUSBData.OutReport[1] = CmdStatus;
        AnswerReceived = 0;
        clock.start();
        WriteOutReport();
        const qint64 written = clock.nsecsElapsed();
        WaitForAnswer(WindowLimits::current().AnswerLimitPasses);
        write.push_back(double(written) / 1e6);
        wait.push_back(double(clock.nsecsElapsed() - written) / 1e6);
        SetTimerEnabled(formMain->tmUpdater, false);
    }
    std::sort(write.begin(), write.end());
    std::sort(wait.begin(), wait.end());
    std::printf("  %12.3f  %12.3f  %12.3f  %12.3f\n", percentile(write, 50), percentile(write, 99),
                percentile(wait, 50), percentile(wait, 99));
}

// What the write step's thread costs by itself: a new thread started for each job and waited for
// through a promise (as WriteOutReport does), against one long-lived thread that is handed each
// job under a mutex and signals it done. No device is involved.
void timeThreadHandOver(int count) {
    std::vector<double> fresh, handedOver;
    QElapsedTimer clock;
    for (int i = 0; i < count; ++i) {
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        clock.start();
        std::thread([done] { done->set_value(); }).detach();
        finished.wait();
        fresh.push_back(double(clock.nsecsElapsed()) / 1e6);
    }

    // Thread hand-over: `job` and `quit` cross under `mutex`; the main thread joins the worker
    // before this function returns.
    std::mutex mutex;
    std::condition_variable cv;
    int job = 0, finishedJobs = 0;
    bool quit = false;
    std::thread worker([&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            cv.wait(lock, [&] { return quit || job > finishedJobs; });
            if (quit)
                return;
            finishedJobs = job;
            cv.notify_all();
        }
    });
    for (int i = 0; i < count; ++i) {
        clock.start();
        std::unique_lock<std::mutex> lock(mutex);
        ++job;
        cv.notify_all();
        cv.wait(lock, [&] { return finishedJobs == job; });
        handedOver.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        quit = true;
    }
    cv.notify_all();
    worker.join();

    std::sort(fresh.begin(), fresh.end());
    std::sort(handedOver.begin(), handedOver.end());
    std::printf("%-34s  %12.3f  %12.3f\n", "new thread per job, promise", percentile(fresh, 50),
                percentile(fresh, 99));
    std::printf("%-34s  %12.3f  %12.3f\n", "one waiting thread, hand-over",
                percentile(handedOver, 50), percentile(handedOver, 99));
}

// The machine's load, so that a reader can judge the high percentiles: on a busy machine a thread
// woken for the answer may wait for a core for a whole scheduler tick.
QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readLine()).section(QLatin1Char(' '), 0, 2);
}

double processCpuSeconds() {
    return double(std::clock()) / CLOCKS_PER_SEC;
}

const char Usage[] =
    "usage: bench_exchange [--exchanges N] [--poll-seconds S] [--flood-seconds S]\n"
    "Times answered exchanges through the main window over a simulated module, the CPU of a\n"
    "silent module's wait and of the poll, and the poll under floods of unsolicited reports.\n"
    "  --exchanges N       exchanges per answer delay and model (2000)\n"
    "  --poll-seconds S    how long the poll runs for its CPU figure (20)\n"
    "  --flood-seconds S   how long the poll runs at each flood rate (10)\n";

} // namespace

int main(int argc, char** argv) {
    const BenchArguments arguments(argc, argv, Usage,
                                   {QStringLiteral("exchanges"), QStringLiteral("poll-seconds"),
                                    QStringLiteral("flood-seconds")});
    const int exchanges = arguments.option(QStringLiteral("exchanges"), 2000);
    const int pollSeconds = arguments.option(QStringLiteral("poll-seconds"), 20);
    const int floodSeconds = arguments.option(QStringLiteral("flood-seconds"), 10);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // The program's look, so that the status presentation lays out the same texts.
    installTahomaIfMissing();
    app.setFont(defaultFont());

    SimulatedBackend backend;
    const std::shared_ptr<ModuleSimulator> module = backend.plugModule();
    module->setMeasurementDrift(false); // the same texts every time: no repaint in the figures
    TimedBackend timed(backend);
    ProgramWindows windows(timed);
    TformMain* const window = &windows.main();
    window->show();
    if (!waitUntil([&] { return TUSBData.Connected == 1 && window->SettingsLoaded == 1; }, 5000)) {
        std::fprintf(stderr, "the simulated module did not connect\n");
        return 1;
    }
    SetTimerEnabled(window->tmUpdater, false);

    std::printf("Load average (1, 5, 15 min): %s on %d cores\n", qPrintable(loadAverage()),
                QThread::idealThreadCount());
    ExchangeModels models(timed);
    if (!models.ready()) {
        std::fprintf(stderr, "no second connection to the simulated module\n");
        return 1;
    }
    std::printf("Answered exchange (CmdStatus, poll off), %d exchanges per delay and model, the "
                "models taking turns\n",
                exchanges);
    std::printf("%9s  %-34s  %10s  %10s  %10s  %10s  %10s\n", "delay, ms", "model", "median, ms",
                "p99, ms", "max, ms", "median adds", "p99 adds");
    timeExchanges(models, *module, std::min(exchanges, 200)); // warm-up, not shown
    for (int delayUs : {0, 200, 1000}) {
        module->setAnswerDelay(std::chrono::microseconds(delayUs));
        const auto ms = timeExchanges(models, *module, exchanges);
        const double delayMs = delayUs / 1000.0;
        for (size_t m = 0; m < std::size(Models); ++m)
            std::printf("%9.3f  %-34s  %10.3f  %10.3f  %10.3f  %10.3f  %10.3f\n", delayMs,
                        modelName(Models[m]), percentile(ms[m], 50), percentile(ms[m], 99),
                        ms[m].back(), percentile(ms[m], 50) - delayMs,
                        percentile(ms[m], 99) - delayMs);
    }
    std::printf("Goal: the program's p99 adds at most 0.5 ms; its medians as the others' or "
                "better.\n");
    module->setAnswerDelay(std::chrono::microseconds(0));

    std::printf("\nSilent module: one answer wait that runs out (limit %d passes)\n",
                WindowLimits::current().AnswerLimitPasses);
    timeSilentWaits(*module);
    std::printf("Goal: the program's wait at most 0.5 %% of one core, and at least 3 s long.\n");
    std::fflush(stdout);

    std::printf("\nThe same, step by step: WriteOutReport, then WaitForAnswer\n");
    std::printf("%12s  %12s  %12s  %12s  %12s\n", "delay, ms", "write median", "write p99",
                "wait median", "wait p99");
    for (int delayUs : {0, 200, 1000}) {
        module->setAnswerDelay(std::chrono::microseconds(delayUs));
        std::printf("%12.3f", delayUs / 1000.0);
        timeSteps(*module, exchanges);
    }

    std::printf("\nThread cost of the write step alone, %d jobs\n", exchanges);
    std::printf("%-34s  %12s  %12s\n", "", "median, ms", "p99, ms");
    timeThreadHandOver(exchanges);
    std::fflush(stdout);

    // The poll as in the program: the module answers at once, the timer runs.
    module->setAnswerDelay(std::chrono::microseconds(0));
    module->clearWrittenReports();
    SetTimerEnabled(window->tmUpdater, true);
    QEventLoop loop;
    QTimer::singleShot(pollSeconds * 1000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = processCpuSeconds();
    loop.exec();
    const double cpu = processCpuSeconds() - cpuBefore;
    const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    const size_t polls = module->writtenCount();
    const double perMinute = cpu * 60.0 / wallSeconds;
    std::printf("\nConnected and polling for %.1f s: %zu status requests (%.2f per second)\n",
                wallSeconds, polls, double(polls) / wallSeconds);
    std::printf("Process CPU time: %.3f s per minute = %.2f %% of one core\n", perMinute,
                perMinute / 60.0 * 100.0);

    std::printf("\nFlood: the poll for %d s at each rate of unsolicited status reports\n",
                floodSeconds);
    timeFlood(timed, *module, floodSeconds);
    std::printf("Goal: at 5000/s the median gap within 10 %% of 250 ms, memory flat.\n");
    return 0;
}
