#pragma once
// korlctl log: status readings of one module, a row each, for hours or days. It goes on through
// missed answers and re-plugs of the same module, marking each gap with a "disconnected" row
// where readings stop and a "connected" row where they resume; every row is flushed whole before
// the next request, so the file survives a crash or a pulled plug.
//
// Threads: runs on the thread that may open devices (the main thread); Ctrl+C and SIGTERM reach
// it only through context.interrupted, read between exchanges and in every wait.
#include "Korlctl.h"
#include "ModuleList.h"
#include "OpsNames.h"
#include "OutputFiles.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <chrono>
#include <optional>

namespace korlctl {

// The log's time: the rows' stamps, the run's length and the pause between requests. Tests and
// the benchmark give a fake one, so that an hour passes without waiting an hour.
class LogClock {
public:
    virtual ~LogClock() = default;
    virtual QDateTime now() = 0;
    virtual qint64 elapsedMs() = 0;
    // Waits `pause` or until context is interrupted.
    virtual void pause(std::chrono::milliseconds pause, const KorlctlContext& context) = 0;
};

class SystemLogClock : public LogClock {
public:
    SystemLogClock() { m_started.start(); }
    QDateTime now() override { return QDateTime::currentDateTime(); }
    qint64 elapsedMs() override { return m_started.elapsed(); }
    void pause(std::chrono::milliseconds pause, const KorlctlContext& context) override;

private:
    QElapsedTimer m_started;
};

enum class LogFormat { Csv, Jsonl };

struct LogPlan {
    LogFormat format = LogFormat::Csv;
    QString file; // empty: standard output
    std::optional<qint64> rotateBytes;
    std::chrono::milliseconds interval{250};
    std::optional<qint64> durationMs;
    std::optional<qint64> count; // readings, gap rows not counted
};

// Where the rows go: standard output, or a file followed by numbered ones at a size. A rotated
// log "log.csv" goes on in "log.1.csv", "log.2.csv", ...: the first number without a file, so
// nothing is overwritten; every file starts with the header.
class LogOutput {
public:
    LogOutput(const LogPlan& plan, QTextStream& out);
    bool open(QString* error);
    // One whole row, written and flushed (to the file system, or out of the stream).
    bool write(const QByteArray& row, QString* error);
    bool close(QString* error);
    // The files written so far, the current one last.
    const QStringList& files() const { return m_files; }

private:
    bool openNext(QString* error);

    const LogPlan& m_plan;
    QTextStream& m_out;
    QByteArray m_header;
    RecordFile m_file;
    QStringList m_files;
    int m_nextNumber = 1;
};

// Logs `module` by `plan` until the duration or count is reached or context is interrupted.
// Returns the exit code; reports why on the error stream.
int logReadings(const LogPlan& plan, const ModuleEntry& module, KorlctlContext& context,
                LogClock& clock);

} // namespace korlctl
