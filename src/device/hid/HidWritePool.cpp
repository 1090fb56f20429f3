#include "HidWritePool.h"

#include <system_error>
#include <vector>

HidWritePool::~HidWritePool() {
    std::vector<std::thread> idle;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->stopped = true;
        for (Worker& worker : m_shared->workers) {
            if (worker.busy.load())
                worker.thread.detach(); // keeps its share of the state; ends after the write
            else
                idle.push_back(std::move(worker.thread));
        }
    }
    m_shared->cv.notify_all();
    for (std::thread& thread : idle)
        thread.join();
}

bool HidWritePool::run(std::function<Finish()> job) {
    Worker* started = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (m_shared->stopped)
            return false;
        m_shared->jobs.push_back(std::move(job));
        // Every thread not inside a job takes one job (waiting, on its way back, or just
        // started), so a thread is started only when the jobs waiting outnumber them.
        const size_t free = m_shared->workers.size() - m_shared->running.load();
        if (free >= m_shared->jobs.size()) {
            m_shared->cv.notify_one();
            return true;
        }
        started = &m_shared->workers.emplace_back();
    }
    // Started outside the mutex, so that writes to other devices are not held up meanwhile.
    std::thread thread;
    try {
        thread = std::thread(&HidWritePool::serve, m_shared, started);
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->workers.remove_if([&](const Worker& w) { return &w == started; });
        // With no thread at all the job would never run; with some, it runs after theirs.
        if (!m_shared->workers.empty())
            return true;
        m_shared->jobs.clear();
        return false;
    }
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    started->thread = std::move(thread);
    return true;
}

size_t HidWritePool::threadCount() const {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->workers.size();
}

void HidWritePool::serve(std::shared_ptr<Shared> shared, Worker* self) {
    std::unique_lock<std::mutex> lock(shared->mutex);
    for (;;) {
        shared->cv.wait(lock, [&] { return shared->stopped || !shared->jobs.empty(); });
        if (shared->stopped)
            return;
        std::function<Finish()> job = std::move(shared->jobs.front());
        shared->jobs.pop_front();
        self->busy.store(true);
        ++shared->running;
        lock.unlock();
        Finish finish = job();
        job = nullptr;
        --shared->running;
        self->busy.store(false);
        if (finish)
            finish();
        finish = nullptr; // what it holds goes before the thread waits again
        lock.lock();
    }
}
