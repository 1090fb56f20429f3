#include "HidWriter.h"

#include <system_error>

HidWriter::HidWriter(std::unique_ptr<HidConnection> connection)
    : m_state(std::make_shared<State>()) {
    m_state->connection = std::move(connection);
}

HidWriter::HidWriter(std::unique_ptr<HidConnection> connection, std::shared_ptr<HidWritePool> pool)
    : HidWriter(std::move(connection)) {
    m_pool = std::move(pool);
}

HidWriter::~HidWriter() {
    if (m_pool) {
        bool idle;
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            m_state->stopped = true;
            idle = !m_state->inDevice && !m_state->requested;
        }
        // Under way or still waiting for a thread: the pool's job closes it when it is done.
        if (idle)
            closeConnection(*m_state);
        return;
    }
    if (!m_thread.joinable())
        return;
    bool inDevice;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->stopped = true;
        inDevice = m_state->inDevice;
    }
    m_state->cv.notify_all();
    // An idle thread sees the stop at once. One blocked in the device is not waited for: it holds
    // its share of the state and the connection, and ends when the write returns.
    if (inDevice)
        m_thread.detach();
    else
        m_thread.join();
}

HidWriteStatus HidWriter::write(const uint8_t* data, size_t size, std::chrono::milliseconds limit,
                                uint32_t* bytesWritten) {
    if (bytesWritten)
        *bytesWritten = 0;
    const HidWriteStatus handed = submit(data, size);
    if (handed != HidWriteStatus::Written)
        return handed;
    return waitForSubmitted(std::chrono::steady_clock::now() + limit, bytesWritten);
}

HidWriteStatus HidWriter::submit(const uint8_t* data, size_t size) {
    if (!m_pool && !m_thread.joinable()) {
        try {
            m_thread = std::thread(&HidWriter::run, m_state);
        } catch (const std::system_error&) {
            return HidWriteStatus::Failed; // no writer thread: nothing handed over
        }
    }
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (m_state->inDevice || m_state->requested)
        return HidWriteStatus::Busy;
    // Crosses to the writer thread: the report's own copy, under the mutex.
    m_state->report.assign(data, data + size);
    m_state->requested = true;
    m_submitted = ++m_state->lastAsked;
    if (!m_pool) {
        m_state->cv.notify_all();
    } else if (!m_pool->run([state = m_state] { return carryOut(state); })) {
        m_state->requested = false;
        m_submitted = 0;
        return HidWriteStatus::Failed; // no thread to write with: nothing handed over
    }
    return HidWriteStatus::Written;
}

HidWriteStatus HidWriter::waitForSubmitted(std::chrono::steady_clock::time_point deadline,
                                           uint32_t* bytesWritten,
                                           std::chrono::steady_clock::time_point* endedAt) {
    if (bytesWritten)
        *bytesWritten = 0;
    std::unique_lock<std::mutex> lock(m_state->mutex);
    const uint64_t number = m_submitted;
    if (number == 0)
        return HidWriteStatus::Failed; // nothing handed over
    if (!m_state->cv.wait_until(lock, deadline, [&] { return m_state->lastDone >= number; }))
        return HidWriteStatus::TimedOut; // it finishes on its own; the next write may go after it
    const int n = m_state->lastResult;
    if (bytesWritten)
        *bytesWritten = n > 0 ? uint32_t(n) : 0;
    if (endedAt)
        *endedAt = m_state->lastEnded;
    return n >= 0 ? HidWriteStatus::Written : HidWriteStatus::Failed;
}

void HidWriter::run(std::shared_ptr<State> state) {
    // Writer thread: waits for a report or the stop; a report still waiting at the stop is dropped.
    std::unique_lock<std::mutex> lock(state->mutex);
    for (;;) {
        state->cv.wait(lock, [&] { return state->stopped || state->requested; });
        if (state->stopped)
            break;
        uint64_t number = 0;
        const int n = writeRequested(*state, lock, &number);
        lock.lock();
        finishWrite(*state, number, n);
    }
    lock.unlock();
    closeConnection(*state); // on the thread that used it
}

HidWritePool::Finish HidWriter::carryOut(const std::shared_ptr<State>& state) {
    // A pool thread: the blocking part here, the rest once the thread counts as free again.
    std::unique_lock<std::mutex> lock(state->mutex);
    if (!state->requested)
        return {};
    if (state->stopped) {
        // The writer has gone before the report went out: it is dropped.
        state->requested = false;
        lock.unlock();
        closeConnection(*state);
        return {};
    }
    uint64_t number = 0;
    const int n = writeRequested(*state, lock, &number);
    return [state, number, n] {
        std::unique_lock<std::mutex> lock(state->mutex);
        finishWrite(*state, number, n);
        if (!state->stopped)
            return;
        // The writer has gone during the write, leaving the connection to this job.
        lock.unlock();
        closeConnection(*state);
    };
}

int HidWriter::writeRequested(State& state, std::unique_lock<std::mutex>& lock, uint64_t* number) {
    state.requested = false;
    state.inDevice = true;
    const std::vector<uint8_t> report = std::move(state.report);
    *number = state.lastAsked;
    lock.unlock();
    std::lock_guard<std::mutex> use(state.connectionMutex);
    return state.connection ? state.connection->write(report.data(), report.size()) : -1;
}

void HidWriter::finishWrite(State& state, uint64_t number, int result) {
    state.inDevice = false;
    state.lastDone = number;
    state.lastResult = result;
    state.lastEnded = std::chrono::steady_clock::now();
    state.cv.notify_all();
}

void HidWriter::closeConnection(State& state) {
    std::lock_guard<std::mutex> use(state.connectionMutex);
    state.connection.reset();
}
