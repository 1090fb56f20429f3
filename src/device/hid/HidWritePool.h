#pragma once
// Threads lent to HidWriters for their blocking device writes, for a program that talks to many
// devices at once (korlctl's batches and station). A write takes an idle thread, or starts one
// when none is idle, and the thread is idle again once the device has taken the report. Each
// writer still has at most one write in flight, and a device that keeps a write hanging keeps
// only the thread inside it; so the pool holds as many threads as writes ever ran at once, where
// a thread per writer costs a thread start and end for every device opened.
//
// Threads: jobs are handed over under the shared state's mutex, from any thread. The pool's
// threads hold only that state (std::shared_ptr), never the pool object, and so never run its
// destructor. Whoever lets go of the pool last (the program, or a writer on its owner's thread)
// joins the idle threads; a thread still blocked in a device is detached and ends on its own once
// the write returns. Jobs not yet taken at that point are dropped: no writer waits for them.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

class HidWritePool {
public:
    HidWritePool() = default;
    ~HidWritePool();
    HidWritePool(const HidWritePool&) = delete;
    HidWritePool& operator=(const HidWritePool&) = delete;

    // What a job leaves to do once its blocking part is over: it runs after the thread counts as
    // free again, so that whoever it wakes finds the thread there for the next job.
    using Finish = std::function<void()>;
    // Runs `job` on one of the pool's threads, then the Finish it returns (if any). False when it
    // cannot: no thread could be started, or the pool is stopping; the job is then not run.
    bool run(std::function<Finish()> job);
    // Threads started so far.
    size_t threadCount() const;

private:
    struct Worker {
        std::thread thread;            // guarded by Shared::mutex
        std::atomic<bool> busy{false}; // running a job, maybe blocked in a device
    };
    struct Shared {
        mutable std::mutex mutex;
        std::condition_variable cv;
        std::deque<std::function<Finish()>> jobs; // guarded by mutex
        // Threads inside a job's blocking part. Raised as a job is taken (under mutex) and lowered
        // as soon as that part returns: a thread on its way back counts as free, so a busy
        // machine that is slow to run it again does not start more threads.
        std::atomic<size_t> running{0};
        bool stopped = false; // guarded by mutex
        // Guarded by mutex. A list, so that the entry each thread keeps a pointer to stays put.
        std::list<Worker> workers;
    };
    static void serve(std::shared_ptr<Shared> shared, Worker* self);

    const std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};
