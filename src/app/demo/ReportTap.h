#pragma once
// ReportTap: where every report crossing the demo's wire is seen, both ways. It prints the
// `--trace` lines on standard output and hands each report to the panel's traffic view.
//
// Threads: report() is called by writer threads (OUT) and read threads (IN) at any moment, and
// printLine() by the console on the main thread. One mutex serialises them: a line is written and
// flushed whole under it, so lines never interleave. Reports for the traffic view wait in a queue
// under the same mutex; the view's object, on the main thread, is woken by a queued call of one of
// its methods (only its name travels through Qt) and takes them with takeTraffic(). It stops the
// feed before it is destroyed, so no call is posted to a dead object; calls already posted die
// with it. Connections share the tap through std::shared_ptr, so a writer thread that outlives the
// windows still has a tap.
#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

class QObject;

struct TrafficEntry {
    enum Direction { Out, In };
    double milliseconds = 0; // since the tap was created, at the program's start
    Direction direction = Out;
    QByteArray bytes; // report ID first
};

// One trace line: "12.345 OUT 00 0D 00 ...", newline included.
QByteArray traceLine(const TrafficEntry& entry);
// What the report is: the command's name for OUT, the kind of input report for IN.
QString describeReport(const TrafficEntry& entry);

class ReportTap {
public:
    explicit ReportTap(bool trace);

    bool tracing() const { return m_trace; }

    // Any thread.
    void report(TrafficEntry::Direction direction, const uint8_t* data, size_t size);
    // A whole line (newline included) on standard output, never inside a trace line.
    void printLine(const QByteArray& line);

    // Main thread. From now on every report is queued for `viewer`, and its invokable `method`
    // (no arguments) is called on its thread when the queue stops being empty; a null viewer
    // stops the feed and drops what waits.
    void setTrafficViewer(QObject* viewer, const char* method);
    // The viewer's thread: the reports queued since the last call, oldest first.
    std::vector<TrafficEntry> takeTraffic();

private:
    using Clock = std::chrono::steady_clock;
    const bool m_trace;
    const Clock::time_point m_start = Clock::now();
    std::mutex m_mutex;
    QObject* m_viewer = nullptr;         // guarded by m_mutex
    const char* m_method = nullptr;      // guarded by m_mutex
    std::vector<TrafficEntry> m_pending; // guarded by m_mutex
};
