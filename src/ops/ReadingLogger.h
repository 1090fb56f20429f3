#pragma once
// Status readings of one module, a row each, for hours or days. It goes on through missed answers
// and re-plugs of the same module, marking each gap with a "disconnected" row where readings stop
// and a "connected" row where they resume; every row goes to the sink whole before the next
// request, so what was written survives a crash or a pulled plug.
//
// Threads: runs on the thread that may open devices (the main thread); an interruption reaches
// it only through the environment's flag, read between exchanges and in every wait.
#include "Environment.h"
#include "ModuleList.h"
#include "OpError.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace ops {

// The log's time: the rows' stamps, the run's length and the pause between requests. Tests and
// the benchmark give a fake one, so that an hour passes without waiting an hour.
class LogClock {
public:
    virtual ~LogClock() = default;
    virtual QDateTime now() = 0;
    virtual qint64 elapsedMs() = 0;
    // Waits `pause` or until the environment is interrupted.
    virtual void pause(std::chrono::milliseconds pause, const Environment& environment) = 0;
};

class SystemLogClock : public LogClock {
public:
    SystemLogClock() { m_started.start(); }
    QDateTime now() override { return QDateTime::currentDateTime(); }
    qint64 elapsedMs() override { return m_started.elapsed(); }
    void pause(std::chrono::milliseconds pause, const Environment& environment) override;

private:
    QElapsedTimer m_started;
};

enum class LogFormat { Csv, Jsonl };

struct LogPlan {
    LogFormat format = LogFormat::Csv;
    std::chrono::milliseconds interval{250};
    std::optional<qint64> durationMs;
    std::optional<qint64> count; // readings, gap rows not counted
};

// Where the rows go. write() takes one whole row; false with *error set when it was not kept.
class ReadingSink {
public:
    virtual ~ReadingSink() = default;
    virtual bool write(const QByteArray& row, QString* error) = 0;
    // Asked before every row: whether the sink still writes where it should. A file that another
    // program deleted, renamed or cut is started again at its path (Restarted, `said` tells what
    // happened, Russian); Failed with *error when that could not be done.
    enum class Check { Kept, Restarted, Failed };
    virtual Check check(QString* said, QString* error) {
        (void)said;
        (void)error;
        return Check::Kept;
    }
};

struct LogEnd {
    OpError error = OpError::None; // None, Interrupted, NoAnswer (no reading at all), an open's
    QString message;               // why, for errors (Russian)
    bool sinkFailed = false;       // a row was not written: `message` is the sink's error
    qint64 readings = 0;
};

// Logs `module` by `plan` until the duration or count is reached or the environment is
// interrupted. `note` hears of gaps, returns and waits for the module (Russian, printable).
LogEnd logReadings(const LogPlan& plan, const ModuleEntry& module, const Environment& environment,
                   LogClock& clock, ReadingSink& sink,
                   const std::function<void(const QString&)>& note);

} // namespace ops
