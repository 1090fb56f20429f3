// Prints: redraw time of a 24 h series at 800 and 1600 px, memory of 24 h of reports, and the
// program's CPU with the chart window open at each span beside the same without it, over a
// simulated module, once on the machine as it is and once with every core kept busy.
#include "BenchArguments.h"
#include "ChartActions.h"
#include "ChartSession.h"
#include "ChartView.h"
#include "ChartWindow.h"
#include "frmMain.h"
#include "ProgramWindows.h"
#include "ReadingSeries.h"
#include "SimulatedBackend.h"
#include "StatusReport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace chart;

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void fillDay(ReadingSeries& s, qint64 start) {
    const int reports = 24 * 3600 * 4;
    for (int i = 0; i < reports; ++i) {
        Reading r;
        const bool awake = (i / 40) % 3 == 0; // 10 s on, 20 s off
        r.values = {awake ? 800 + i % 17 : 3, 12000 + i % 50, 24000 - (awake ? 300 : 0), i / 500};
        if (i % 99991 == 0)
            r.values[Current] = 9000; // a spike one report wide
        r.ports = uint8_t(awake ? (1u << Relay) | (1u << Out24V) : 0);
        s.append(start + qint64(i) * 250, r);
    }
}

void redraw(const ReadingSeries& s, qint64 end) {
    for (int width : {800, 1600}) {
        ChartView view(s);
        view.now = [end] { return end; };
        view.setSpan(ChartView::MaxSpanMs);
        view.resize(width + 90, 620);
        QImage image(view.size(), QImage::Format_RGB32);
        const int rounds = 20;
        // Wall time beside the process's own CPU time: on a loaded machine only the latter is
        // the redraw's cost.
        QElapsedTimer t;
        t.start();
        const double cpuBefore = cpuSeconds();
        for (int i = 0; i < rounds; ++i) {
            QPainter p(&image);
            view.paint(p, image.rect(), true);
        }
        std::printf("redraw 24 h, %d px plot: %.2f ms CPU (%.2f ms wall)\n", width,
                    (cpuSeconds() - cpuBefore) * 1e3 / rounds,
                    double(t.nsecsElapsed()) / 1e6 / rounds);
        const double decimationBefore = cpuSeconds();
        for (int i = 0; i < rounds; ++i)
            (void)s.columns(end - ChartView::MaxSpanMs, end, width);
        std::printf("  of which decimation: %.2f ms CPU\n",
                    (cpuSeconds() - decimationBefore) * 1e3 / rounds);
    }
}

// CPU of the program over a simulated module at 4 Hz, for `seconds`, with or without the chart.
// Its CPU in percent of one core, and with the chart how its paints went.
std::pair<double, std::string> programCpu(bool withChart, int seconds, qint64 spanMs = 0) {
    SimulatedBackend backend;
    auto module = std::make_shared<ModuleSimulator>();
    backend.plug(module);
    ProgramWindows windows(backend);
    windows.main().show();
    auto* actions = windows.main().findChild<ChartActions*>();
    // A day of readings before now, so that every span is drawn full, as after a day's work.
    ChartSession& session = actions->session();
    const QDateTime start = QDateTime::currentDateTime();
    QDateTime t = start.addMSecs(-ChartView::MaxSpanMs);
    session.clock = [&t] { return t; };
    session.moduleConnected(QStringLiteral("bench"));
    for (int i = 0; t < start; ++i, t = t.addMSecs(250)) {
        TStatusReport s = module->status();
        const bool awake = (i / 40) % 3 == 0;
        s.Current = uint16_t(awake ? 800 + i % 17 : 3);
        s.Voltage = 12000 + i % 50;
        s.RelayState = awake;
        session.statusReceived(s);
    }
    session.clock = [] { return QDateTime::currentDateTime(); };
    if (withChart) {
        actions->showAction()->trigger();
        actions->chartWindow()->view()->setSpan(spanMs);
    }
    QEventLoop settle;
    QTimer::singleShot(2000, &settle, &QEventLoop::quit);
    settle.exec();
    const double before = cpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    const ChartView::PaintCounts paintsBefore =
        withChart ? actions->chartWindow()->view()->paintCounts() : ChartView::PaintCounts{};
    loop.exec();
    const double cpu = (cpuSeconds() - before) / seconds * 100.0;
    char paintsText[160] = "";
    if (withChart) {
        const ChartView::PaintCounts p = actions->chartWindow()->view()->paintCounts();
        const int whole = p.whole - paintsBefore.whole, partial = p.partial - paintsBefore.partial,
                  kept = p.reused - paintsBefore.reused;
        const int paints = whole + partial + kept;
        std::snprintf(paintsText, sizeof paintsText,
                      "      paints: %d whole, %d of new columns only, %d kept; %.2f ms each\n",
                      whole, partial, kept,
                      paints ? double(p.nanoseconds - paintsBefore.nanoseconds) / 1e6 / paints
                             : 0.0);
    }
    return {cpu, paintsText};
}

// Busy processes that load the machine while stopped no more than the bench itself: forked
// before the application exists (no threads to copy), held with SIGSTOP until wanted, and gone
// with the bench (SIGKILL here, or PR_SET_PDEATHSIG when the bench dies first).
class Load {
public:
    explicit Load(int processes) {
        for (int i = 0; i < processes; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                raise(SIGSTOP);
                for (volatile unsigned long n = 0;; n = n + 1) {
                }
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~Load() {
        for (pid_t pid : m_pids) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    void run(bool on) {
        for (pid_t pid : m_pids)
            kill(pid, on ? SIGCONT : SIGSTOP);
    }
    int size() const { return int(m_pids.size()); }

private:
    std::vector<pid_t> m_pids;
};

const char Usage[] =
    "usage: bench_chart [SECONDS] [--load N]\n"
    "Prints the chart's redraw time for 24 h at 800 and 1600 px, the memory of 24 h of readings\n"
    "and the program's CPU at 4 Hz over a simulated module without the chart and with it at each\n"
    "span, each CPU figure over SECONDS (30); all of them once as the machine is and once with N\n"
    "busy processes beside (one a core by default).\n";

} // namespace

int main(int argc, char** argv) {
    const BenchArguments arguments(argc, argv, Usage, {QStringLiteral("load")}, true);
    const int seconds = arguments.positional(30);
    Load load(arguments.option(QStringLiteral("load"),
                               int(std::max(1u, std::thread::hardware_concurrency()))));
    QApplication app(argc, argv);
    {
        ReadingSeries s;
        const qint64 start = 1'800'000'000'000;
        fillDay(s, start);
        std::printf("24 h at 4 Hz: %lld reports, %.1f MB\n", (long long)s.size(),
                    double(s.memoryBytes()) / 1048576.0);
        redraw(s, start + 24LL * 3600 * 1000);
    }
    for (const bool loaded : {false, true}) {
        load.run(loaded);
        if (loaded)
            std::printf("with %d busy processes beside:\n", load.size());
        else
            std::printf("as the machine is:\n");
        const double without = programCpu(false, seconds).first;
        std::printf("  program CPU at 4 Hz over %d s, without the chart: %.2f %% of one core\n",
                    seconds, without);
        for (const qint64 span : {60000LL, 600000LL, 3600000LL, 8 * 3600000LL, 24 * 3600000LL}) {
            const auto [with, paints] = programCpu(true, seconds, span);
            if (span < 3600000)
                std::printf("    with it, %2lld min span, following: %.2f %% (%+.2f)\n",
                            (long long)(span / 60000), with, with - without);
            else
                std::printf("    with it, %2lld h span, following:   %.2f %% (%+.2f)\n",
                            (long long)(span / 3600000), with, with - without);
            std::printf("%s", paints.c_str());
        }
        std::fflush(stdout);
    }
    load.run(false);
    return 0;
}
