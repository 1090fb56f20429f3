// Whether `korlctl log` keeps its memory flat over a long run: one simulated hour at 4 Hz into a
// CSV file, with the module pulled out and plugged in again every ten minutes, on a clock that
// only moves in the log's pauses. Prints the resident memory at the start and every five
// simulated minutes from the tenth, with the wall time. The goal: from 10 to 60 minutes within
// 1 MB.
//
//   bench_korlctllog
#include "BenchArguments.h"
#include "Korlctl.h"
#include "ReadingLog.h"
#include "ResidentMemory.h"
#include "SimulatedBackend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

class BenchClock : public ops::LogClock {
public:
    explicit BenchClock(std::function<void(qint64)> onPause) : m_onPause(std::move(onPause)) {}
    QDateTime now() override { return m_start.addMSecs(m_ms); }
    qint64 elapsedMs() override { return m_ms; }
    void pause(std::chrono::milliseconds pause, const ops::Environment&) override {
        m_ms += pause.count();
        m_onPause(m_ms);
    }

private:
    std::function<void(qint64)> m_onPause;
    QDateTime m_start = QDateTime::currentDateTime();
    qint64 m_ms = 0;
};

const char Usage[] =
    "usage: bench_korlctllog\n"
    "Prints the resident memory of `korlctl log` over one simulated hour at 4 Hz.\n";

} // namespace

int main(int argc, char** argv) {
    BenchArguments(argc, argv, Usage); // takes no argument
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    SimulatedBackend backend;
    backend.setNotifications(false);
    auto module = std::make_shared<ModuleSimulator>();
    module->setIdentity(QStringLiteral("KORL"), QStringLiteral("KORL"), QStringLiteral("B0001"));
    backend.plug(module);

    constexpr qint64 Minute = 60000;
    std::printf("%14s  %10s  %10s\n", "simulated min", "RSS KiB", "wall s");
    QElapsedTimer wall;
    wall.start();
    auto report = [&](qint64 minutes) {
        std::printf("%14lld  %10ld  %10.1f\n", minutes, residentKiB(), wall.elapsed() / 1000.0);
        std::fflush(stdout);
    };
    report(0);
    qint64 nextMinute = 10;
    bool away = false;
    BenchClock clock([&](qint64 ms) {
        // The simulator keeps every report sent either way; that record is not the log's memory.
        module->clearWrittenReports();
        module->clearSentReports();
        // Away for ten seconds at the top of every ten minutes.
        const qint64 inTen = ms % (10 * Minute);
        if (!away && inTen < 250 && ms > Minute) {
            backend.unplug(module);
            away = true;
        } else if (away && inTen >= 10000) {
            backend.plug(module);
            away = false;
        }
        if (ms >= nextMinute * Minute) {
            report(nextMinute);
            nextMinute += 5;
        }
    });

    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    korlctl::KorlctlContext context(backend, outStream, errStream);
    context.logClock = &clock;
    const QString file = dir.filePath(QStringLiteral("log.csv"));
    const int code = korlctl::runKorlctl({"log", "--duration", "1h", "--csv", file}, context);
    std::printf("exit %d, %lld bytes written, %d gap messages\n", code, QFileInfo(file).size(),
                int(err.count(QLatin1Char('\n'))));
    return code;
}
