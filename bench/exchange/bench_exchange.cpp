// How long one answered command exchange takes through the real main window, and what the status
// poll costs in CPU time.
//
// The window runs offscreen over a simulated module. For each answer delay of the module the poll
// timer is kept off and CmdStatus is sent N times through SendCommand; the exchange time is what
// SendCommand takes, start to return. The target is the module's answer delay plus 0.3 ms.
// Afterwards the poll runs as in the program (250 ms after each exchange) for a while, and the
// process CPU time (all threads: main, reader, write workers) is scaled to one minute.
//
//   bench_exchange [--exchanges N] [--poll-seconds S]
#include "Appearance.h"
#include "Application.h"
#include "Commands.h"
#include "EventWait.h"
#include "frmMain.h"
#include "frmMainExchange.h"
#include "Limits.h"
#include "ProgramState.h"
#include "ProgramWindows.h"
#include "SimulatedBackend.h"

#include <QApplication>
#include <QCommandLineParser>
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

// Runs `count` CmdStatus exchanges with the poll kept off and returns their times in ms.
Figures timeExchanges(ModuleSimulator& module, int count) {
    std::vector<double> ms;
    ms.reserve(size_t(count));
    module.clearWrittenReports();
    const int errorsBefore = TUSBData.ErrorCount;
    QElapsedTimer clock;
    for (int i = 0; i < count; ++i) {
        clock.start();
        SendCommand(CmdStatus, nullptr, 0);
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        // The wait has just enabled the poll again; nothing ran since, so no tick is due yet.
        SetTimerEnabled(formMain->tmUpdater, false);
    }
    // Every exchange wrote exactly one report and was answered: no poll ran in between.
    const size_t written = module.writtenReports().size();
    if (written != size_t(count) || TUSBData.ErrorCount != errorsBefore)
        std::fprintf(stderr, "warning: %zu reports written for %d exchanges, %d errors counted\n",
                     written, count, TUSBData.ErrorCount - errorsBefore);
    std::sort(ms.begin(), ms.end());
    return {percentile(ms, 50), percentile(ms, 99), ms.back()};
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
        WaitForAnswer(AnswerLimitPasses);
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

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser options;
    options.addHelpOption();
    const QCommandLineOption exchangesOption(QStringLiteral("exchanges"),
                                             QStringLiteral("Exchanges per answer delay."),
                                             QStringLiteral("N"), QStringLiteral("2000"));
    const QCommandLineOption pollOption(
        QStringLiteral("poll-seconds"),
        QStringLiteral("How long the poll runs for the CPU figure."), QStringLiteral("S"),
        QStringLiteral("20"));
    options.addOptions({exchangesOption, pollOption});
    options.process(app);
    const int exchanges = std::max(1, options.value(exchangesOption).toInt());
    const int pollSeconds = std::max(1, options.value(pollOption).toInt());

    // The program's look, so that the status presentation lays out the same texts.
    installTahomaIfMissing();
    app.setFont(defaultFont());

    SimulatedBackend backend;
    const std::shared_ptr<ModuleSimulator> module = backend.plugModule();
    module->setMeasurementDrift(false); // the same texts every time: no repaint in the figures
    ProgramWindows windows(backend);
    TformMain* const window = &windows.main();
    window->show();
    if (!waitUntil([&] { return TUSBData.Connected == 1 && window->SettingsLoaded == 1; }, 5000)) {
        std::fprintf(stderr, "the simulated module did not connect\n");
        return 1;
    }
    SetTimerEnabled(window->tmUpdater, false);

    std::printf("Load average (1, 5, 15 min): %s on %d cores\n", qPrintable(loadAverage()),
                QThread::idealThreadCount());
    std::printf("Answered exchange (SendCommand(CmdStatus), poll off), %d exchanges per delay\n",
                exchanges);
    std::printf("%12s  %12s  %12s  %12s  %12s  %12s\n", "delay, ms", "median, ms", "p99, ms",
                "max, ms", "median adds", "p99 adds");
    timeExchanges(*module, std::min(exchanges, 200)); // warm-up, not shown
    for (int delayUs : {0, 200, 1000}) {
        module->setAnswerDelay(std::chrono::microseconds(delayUs));
        const Figures f = timeExchanges(*module, exchanges);
        const double delayMs = delayUs / 1000.0;
        std::printf("%12.3f  %12.3f  %12.3f  %12.3f  %12.3f  %12.3f\n", delayMs, f.median, f.p99,
                    f.max, f.median - delayMs, f.p99 - delayMs);
    }
    std::printf(
        "Target: an answered exchange adds at most 0.300 ms to the module's answer time.\n");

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
    const size_t polls = module->writtenReports().size();
    const double perMinute = cpu * 60.0 / wallSeconds;
    std::printf("\nConnected and polling for %.1f s: %zu status requests (%.2f per second)\n",
                wallSeconds, polls, double(polls) / wallSeconds);
    std::printf("Process CPU time: %.3f s per minute = %.2f %% of one core\n", perMinute,
                perMinute / 60.0 * 100.0);
    return 0;
}
