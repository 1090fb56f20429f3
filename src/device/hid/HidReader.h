#pragma once
// The read thread of one checked-out device and its hand-over to the main thread.
//
// Threads: the read thread owns its own connection (hidapi is not safe on one handle from two
// threads, so writes go through the other one). For every report it reads it fills the shared
// hand-over slot under its mutex, queues the slot on the controller's HidHandOverQueue and then
// waits on the condition variable until the main thread has run the handler, or until it is told
// to stop. The wait never depends on the main thread alone, so a main thread that itself waits
// for the reader (shutdown, unplug inside a handler) cannot deadlock with it.
#include "HidBackend.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// One reader's hand-over slot, shared by its read thread, the queue and the main thread.
struct HidHandOver {
    // Runs on the main thread with the report bytes (report ID first). Set before the thread
    // starts and never changed, so both sides may read it without the mutex.
    std::function<void(const uint8_t* report, int length)> deliver;

    std::mutex mutex;
    std::condition_variable cv;
    bool stopped = false;        // guarded by mutex: set once by the main thread
    bool pending = false;        // guarded by mutex: a report waits for the main thread
    std::vector<uint8_t> report; // guarded by mutex; written by the reader only while !pending
};

// Carries hand-overs from read threads to the main thread, in the order they were read.
// Each queued slot is matched by one posted call of the target's slot `method` (no arguments),
// which calls takeAndDeliver(). The call is posted by name: no argument of ours travels through
// Qt's event queue, whose locks are invisible to ThreadSanitizer; everything crosses under
// m_mutex here and the slot's mutex.
class HidHandOverQueue {
public:
    HidHandOverQueue(QObject* target, const char* method) : m_target(target), m_method(method) {}

    // Read thread. The target must stay alive while any read thread runs.
    void post(std::shared_ptr<HidHandOver> slot);
    // Main thread, once per posted call: delivers the oldest queued report unless its reader has
    // been stopped meanwhile, then releases the reader.
    void takeAndDeliver();

private:
    QObject* const m_target;
    const char* const m_method;
    std::mutex m_mutex;
    std::deque<std::shared_ptr<HidHandOver>> m_queue; // guarded by m_mutex
};

class HidReader {
public:
    // Starts the read thread on `connection`, reading inputLength bytes at a time. deliver runs on
    // the main thread for each report; goneFlag is set when a failed read shows the device gone
    // and must outlive the reader.
    HidReader(std::unique_ptr<HidConnection> connection, int inputLength,
              std::shared_ptr<HidHandOverQueue> queue,
              std::function<void(const uint8_t* report, int length)> deliver,
              std::atomic<bool>& goneFlag);
    ~HidReader(); // requestStop() and join
    HidReader(const HidReader&) = delete;
    HidReader& operator=(const HidReader&) = delete;

    // Main thread. Ends the thread's waits and drops a hand-over already posted; returns at once.
    void requestStop();

    static constexpr int ReadTimeoutMs = 100;
    static constexpr int RetrySleepMs = 100;

private:
    static void run(std::unique_ptr<HidConnection> connection, int inputLength,
                    std::shared_ptr<HidHandOver> slot, std::shared_ptr<HidHandOverQueue> queue,
                    std::atomic<bool>* goneFlag);

    std::shared_ptr<HidHandOver> m_slot;
    std::thread m_thread;
};
