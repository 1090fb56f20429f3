#pragma once
// ModuleSimulator: what the module's firmware does with the reports it is sent, plus fault
// switches for tests.
//
// Threads: every member may be called from any thread. Writes come from writer threads, reads
// from a controller's read thread, set-up and inspection from the main thread or a test. One
// mutex guards all state and one condition variable wakes every waiter (a blocked read, a wait
// for written or sent reports); a blocked read also wakes when its plug is pulled.
#include "StatusReport.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <random>
#include <vector>

enum class SimOpenMode {
    Normal,
    CannotOpen, // open fails outright: the controller raises its creation error
    NoAccess,   // identified, but reading and writing refused
};

class ModuleSimulator {
public:
    using Report = std::vector<uint8_t>;

    ModuleSimulator();

    // --- Firmware state ---
    // The module's fields as they stand (measurements without their drift).
    TStatusReport status() const;
    // Replaces every field (the marks are ignored: each report sets its own).
    void setStatus(const TStatusReport& status);
    // Input ports; a rising edge of input 1 counts in PortCounter.
    void setInput1(bool active);
    void setInput2(bool active);
    // Drift of voltage, supply voltage and current around their values; on by default.
    void setMeasurementDrift(bool on);
    // The current the load draws at the nominal coefficient, in mA; below zero (the default) the
    // switched outputs' own load. The module reports it scaled by its calibration coefficient.
    void setLoadCurrent(int milliamperes);

    // --- Identity strings, as the device reports them ---
    void setIdentity(const QString& manufacturer, const QString& product,
                     const QString& serialNumber);
    void setStringsMissing(bool missing); // the device then reports none (empty strings)
    QString manufacturer() const;
    QString product() const;
    QString serialNumber() const;

    // --- Fault switches ---
    void setSilent(bool silent);                          // takes reports, never answers
    void setAnswerDelay(std::chrono::microseconds delay); // between write and answer
    void setWriteStall(std::chrono::milliseconds stall);  // each write blocks this long
    // Blocks until a write is held in its stall. False on time-out.
    bool waitForStalledWrite(std::chrono::milliseconds timeout) const;
    void setWriteFails(bool fails); // writes return -1
    void setReadFails(bool fails);  // reads return -1 (device still there)
    void setOpenMode(SimOpenMode mode);
    void setReportLengths(int inputLength, int outputLength); // report ID byte included
    // Commands with this code are taken and answered but not carried out; 0: none.
    void setIgnoredCommand(uint8_t command);
    // The plug is pulled right after the module has taken this many more writes (0: never).
    void setUnplugAfterWrites(int writes);
    // Unsolicited status reports every `interval` (zero: none), with the given EndMark.
    void setUnsolicitedStatus(std::chrono::microseconds interval, uint8_t endMark = 13);

    SimOpenMode openMode() const;
    int inputReportLength() const;
    int outputReportLength() const;

    // --- Input reports ---
    // Like the system's queue of a HID device (hidraw keeps 64 and drops what comes while it is
    // full), at most InputQueueLimit reports wait for the reader, answers and delayed ones
    // included; a report queued while the queue is full is dropped.
    static constexpr size_t InputQueueLimit = 64;
    // Queues raw report bytes (report ID first) for the reader, after `delay`.
    void injectReport(Report raw, std::chrono::microseconds delay = {});
    // Queues a status report of the present state now.
    void sendStatus(uint8_t endMark = 13);
    // Input reports queued and not yet read.
    size_t pendingInputReports() const;
    // Input reports dropped because the queue was full, since the module was made.
    size_t droppedInputReports() const;

    // --- Records ---
    // A module polled for days must not grow: only the most recent HistoryLimit reports of each
    // direction are kept. The counts cover every report since the last clear.
    static constexpr size_t HistoryLimit = 1024;
    // Output reports taken by the module, each as written (report ID first, full length), oldest
    // first: the last HistoryLimit of them.
    std::vector<Report> writtenReports() const;
    size_t writtenCount() const;
    bool waitForWrittenReports(size_t count, std::chrono::milliseconds timeout) const;
    void clearWrittenReports();
    // Input reports read by a host, as read (report ID first); the last HistoryLimit of them.
    std::vector<Report> sentReports() const;
    size_t sentCount() const;
    bool waitForSentReports(size_t count, std::chrono::milliseconds timeout) const;
    void clearSentReports();

    // --- Wire side: for SimulatedBackend and its connections ---
    // Each plug-in gets a new generation; a connection opened for an older one is gone.
    uint64_t attach();
    void detach();
    bool isAttached(uint64_t generation) const;
    // As HidConnection::read / write; *gone is set when the plug behind `generation` was pulled.
    int read(uint64_t generation, uint8_t* buf, size_t size, int timeoutMs, bool* gone);
    int write(uint64_t generation, const uint8_t* data, size_t size, bool* gone);

private:
    using Clock = std::chrono::steady_clock;
    struct Pending {
        Clock::time_point due;
        Report bytes;
    };

    // All of these run with m_mutex held.
    void executeLocked(const uint8_t* report, size_t size);
    Report statusReportLocked(uint8_t endMark);
    void queueLocked(Report bytes, Clock::time_point due);
    static void recordLocked(std::deque<Report>& history, Report report);
    bool attachedLocked(uint64_t generation) const;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;

    TStatusReport m_state;
    bool m_input1 = false;
    bool m_drift = true;
    int m_loadCurrent = -1;
    std::minstd_rand m_random{12345};
    int32_t m_voltageDrift = 0;
    int32_t m_supplyDrift = 0;

    QString m_manufacturer, m_product, m_serialNumber;
    bool m_stringsMissing = false;

    bool m_silent = false;
    std::chrono::microseconds m_answerDelay{0};
    std::chrono::milliseconds m_writeStall{0};
    int m_stalledWrites = 0; // writes inside their stall now
    bool m_writeFails = false;
    uint8_t m_ignoredCommand = 0;
    int m_writesBeforeUnplug = 0;
    bool m_readFails = false;
    SimOpenMode m_openMode = SimOpenMode::Normal;
    int m_inputLength = 65;
    int m_outputLength = 65;
    std::chrono::microseconds m_unsolicitedInterval{0};
    uint8_t m_unsolicitedEndMark = 13;
    Clock::time_point m_nextUnsolicited;

    std::deque<Pending> m_input; // ordered by due time; at most InputQueueLimit
    size_t m_dropped = 0;
    std::deque<Report> m_written; // the most recent HistoryLimit
    std::deque<Report> m_sent;
    size_t m_writtenCount = 0; // since the last clear
    size_t m_sentCount = 0;

    uint64_t m_generation = 0;
    bool m_attached = false;
};
