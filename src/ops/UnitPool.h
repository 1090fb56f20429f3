#pragma once
// The workers that set up many modules at once, for the batch and the station alike: up to
// `maxWorkers` threads, each with requests out to up to `unitsPerWorker` modules at a time. A
// module spends nearly all its time waiting for answers, so the bound is about waiting, not
// cores: enough that a line's batch runs in one round, few enough that a hub of many modules
// does not start a thread for each. A worker sends each of its modules' requests before it waits
// for any answer, so the waits overlap and the thread wakes once for them all. The price: a
// module that does not answer holds up the others of its worker until its limit, once, since
// that ends it.
//
// Threads: submit(), takeFinished() and the destructor belong to the owner's thread (the main
// thread). A unit's steps belong to the owner until submit(), to one worker until that worker
// hands its id back (under m_mutex, its last touch of them), and to the owner again once
// takeFinished() returned the id. `wake` runs on the worker thread right after a hand-over that
// found no other waiting, so the owner learns of a finished unit at once: a batch waits in
// takeFinished(), a station's event loop gets a call posted. The destructor closes the queue
// and joins the workers; each unit under way ends within its link's and read-back's limits (at
// once once `stop` is set), so the join is bounded.
#include "UnitSteps.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ops {

struct PoolLimits {
    size_t maxWorkers = 8;
    size_t unitsPerWorker = 8;
};

class UnitPool {
public:
    UnitPool(const std::atomic<bool>* stop, PoolLimits limits = {},
             std::function<void()> wake = {});
    ~UnitPool();
    UnitPool(const UnitPool&) = delete;
    UnitPool& operator=(const UnitPool&) = delete;

    // Hands `steps` to a worker, starting one when the workers have no place for it.
    void submit(uint64_t id, UnitSteps* steps);
    // The ids handed back since the last call; with `wait`, waits for at least one.
    std::vector<uint64_t> takeFinished(bool wait);
    // Units submitted and not yet taken back.
    size_t inFlight() const { return m_inFlight; }
    size_t workerCount() const { return m_workers.size(); }

private:
    struct Unit {
        uint64_t id;
        UnitSteps* steps;
    };
    void work();
    bool popQueued(bool wait, Unit* unit);

    const std::atomic<bool>* const m_stop;
    const PoolLimits m_limits;
    const std::function<void()> m_wake;
    std::vector<std::thread> m_workers; // the owner's
    size_t m_inFlight = 0;              // the owner's

    std::mutex m_mutex; // guards everything below, shared with the workers
    std::condition_variable m_queuedReady;
    std::condition_variable m_finishedReady;
    std::deque<Unit> m_queued;
    std::vector<uint64_t> m_finished;
    bool m_closed = false;
};

} // namespace ops
