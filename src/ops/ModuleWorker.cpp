/*
 * Runs a queue of jobs and a periodic status request for one module on a single thread, so that
 * they never overlap. Callers change the queue, the period or the closed flag under m_mutex and
 * wake the worker, which checks them again on each turn of its loop. Waiting jobs go before a due
 * poll.
 */
#include "ModuleWorker.h"

#include "Commands.h"

namespace ops {

ModuleWorker::ModuleWorker(ModuleSession session, PollReport onPoll) : m_onPoll(std::move(onPoll)) {
    m_module.session = std::move(session);
    m_module.stop = &m_stop;
    m_thread = std::thread([this] { run(); });
}

ModuleWorker::~ModuleWorker() {
    std::deque<Job> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        dropped.swap(m_jobs);
    }
    // Set after the queue is closed, so a job that ends early on seeing it is not followed by
    // another.
    m_stop = true;
    m_wake.notify_all();
    m_thread.join();
    // The worker has ended: the jobs never started are told so here, on the owner's thread.
    for (Job& job : dropped)
        job(m_module, true);
}

bool ModuleWorker::post(Job job, size_t limit) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed || m_jobs.size() >= limit)
            return false;
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_all();
    return true;
}

void ModuleWorker::setPolling(std::chrono::milliseconds period) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A start from zero polls at once; a changed period, say 1000 ms to 100 ms, counts only
        // after the poll already scheduled.
        if (period.count() > 0 && m_period.count() == 0)
            m_nextPoll = std::chrono::steady_clock::now();
        m_period = period;
    }
    m_wake.notify_all();
}

size_t ModuleWorker::waiting() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_jobs.size();
}

void ModuleWorker::run() {
    runJobs();
    // The ledger's connection is this thread's: it is closed here, not by the owner.
    m_module.ledger.reset();
}

void ModuleWorker::runJobs() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_closed) {
        if (!m_jobs.empty()) {
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            // Unlocked while the job runs, so that post() and setPolling() need not wait for it
            // and the job may call them itself.
            lock.unlock();
            job(m_module, false);
            lock.lock();
            continue;
        }
        if (m_period.count() > 0 && std::chrono::steady_clock::now() >= m_nextPoll) {
            lock.unlock();
            TStatusReport report;
            const LinkError error = m_module.session.link->exchange(CmdStatus, &report);
            if (m_onPoll)
                m_onPoll(error, report);
            lock.lock();
            // From the end of the exchange, as the window polls.
            m_nextPoll = std::chrono::steady_clock::now() + m_period;
            continue;
        }
        // Either wait may end without cause; the loop then looks at the queue and the clock again.
        if (m_period.count() > 0)
            m_wake.wait_until(lock, m_nextPoll);
        else
            m_wake.wait(lock);
    }
}

} // namespace ops
