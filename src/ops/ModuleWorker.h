#pragma once
// One module held for a long time (by the service): its session lives on a worker thread of its
// own, which runs the jobs given to it one at a time, so that the module's exchanges are
// serialised whoever asks, and between jobs polls its status while polling is on.
//
// Threads: the owner (the service's main thread) opens the session and hands it over in the
// constructor; from then on only the worker touches the session and the ledger connection it
// opens (a Qt SQL connection belongs to the thread that opened it). post() and setPolling() may
// be called from any thread: the job queue and the polling period are guarded by one mutex, and
// one condition variable wakes the worker. Jobs and poll callbacks run on the worker; they hand
// their results to the owner themselves. The destructor closes the queue (jobs not started are
// dropped, each called with `cancelled` set so that it can answer its client), sets the stop
// flag the running job sees, and joins: a job ends within its link's and read-back's limits.
#include "LedgerRows.h"
#include "ModuleSession.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace ops {

// What a job works with, all of it owned by the worker thread.
struct HeldModule {
    ModuleSession session;
    // Opened on the first job that records a row, on the worker, kept, and closed there when
    // the worker ends.
    std::unique_ptr<LedgerRecorder> ledger;
    const std::atomic<bool>* stop = nullptr; // set when the worker is being destroyed
};

class ModuleWorker {
public:
    // `cancelled`: the worker is going away and the job was not run (the module is left alone).
    using Job = std::function<void(HeldModule& module, bool cancelled)>;
    // A poll's answer, on the worker thread.
    using PollReport = std::function<void(LinkError error, const TStatusReport& report)>;

    ModuleWorker(ModuleSession session, PollReport onPoll);
    ~ModuleWorker();
    ModuleWorker(const ModuleWorker&) = delete;
    ModuleWorker& operator=(const ModuleWorker&) = delete;

    // Queues `job`; false (and the job is not kept) when `limit` jobs wait already.
    bool post(Job job, size_t limit = 64);
    // Polls every `period` from the end of the previous exchange; zero stops polling.
    void setPolling(std::chrono::milliseconds period);
    // Jobs waiting, not counting one under way.
    size_t waiting() const;

private:
    void run();
    void runJobs();

    HeldModule m_module; // the worker's only
    const PollReport m_onPoll;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;                           // guarded by m_mutex
    std::chrono::milliseconds m_period{0};            // guarded by m_mutex
    std::chrono::steady_clock::time_point m_nextPoll; // guarded by m_mutex
    bool m_closed = false;                            // guarded by m_mutex
    std::thread m_thread;                             // last: starts once the rest is made
};

} // namespace ops
