#include "UnitPool.h"

#include <algorithm>

namespace ops {

UnitPool::UnitPool(const std::atomic<bool>* stop, PoolLimits limits, std::function<void()> wake)
    : m_stop(stop), m_limits(limits), m_wake(std::move(wake)) {}

UnitPool::~UnitPool() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
    }
    m_queuedReady.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
}

void UnitPool::submit(uint64_t id, UnitSteps* steps) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queued.push_back({id, steps});
    }
    m_queuedReady.notify_one();
    ++m_inFlight;
    // A worker more whenever those there have no place for every unit in flight, so the first
    // unit is not held back while the rest are opened.
    if (m_workers.size() < m_limits.maxWorkers &&
        m_workers.size() * m_limits.unitsPerWorker < m_inFlight)
        m_workers.emplace_back([this] { work(); });
}

std::vector<uint64_t> UnitPool::takeFinished(bool wait) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (wait)
        m_finishedReady.wait(lock, [&] { return !m_finished.empty(); });
    std::vector<uint64_t> taken;
    taken.swap(m_finished);
    m_inFlight -= taken.size();
    return taken;
}

bool UnitPool::popQueued(bool wait, Unit* unit) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (wait)
        m_queuedReady.wait(lock, [&] { return !m_queued.empty() || m_closed; });
    if (m_queued.empty())
        return false;
    *unit = m_queued.front();
    m_queued.pop_front();
    return true;
}

void UnitPool::work() {
    std::vector<Unit> members;
    for (;;) {
        // More units as places come free; a worker with none waits for one or the end.
        while (members.size() < m_limits.unitsPerWorker) {
            Unit unit;
            if (!popQueued(members.empty(), &unit))
                break;
            members.push_back(unit);
        }
        if (members.empty())
            return;
        // One round: every unit that may send does, then each answer is taken.
        const StepClock::time_point now = StepClock::now();
        std::vector<UnitSteps*> begun;
        for (const Unit& m : members) {
            if (m.steps->readyAt() > now)
                continue;
            m.steps->begin(m_stop);
            if (!m.steps->done())
                begun.push_back(m.steps);
        }
        for (UnitSteps* steps : begun)
            steps->end();
        StepClock::time_point next = StepClock::time_point::max();
        std::vector<uint64_t> finished;
        for (auto m = members.begin(); m != members.end();) {
            if (m->steps->done()) {
                m->steps->finish();
                finished.push_back(m->id);
                m = members.erase(m);
            } else {
                next = std::min(next, m->steps->readyAt());
                ++m;
            }
        }
        if (!finished.empty()) {
            bool first = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                first = m_finished.empty();
                m_finished.insert(m_finished.end(), finished.begin(), finished.end());
            }
            m_finishedReady.notify_all();
            if (first && m_wake)
                m_wake();
        }
        // Only read-back pauses left: sleep until the first ends.
        if (begun.empty() && next != StepClock::time_point::max())
            std::this_thread::sleep_until(next);
    }
}

} // namespace ops
