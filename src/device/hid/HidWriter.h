#pragma once
// The writer thread of one device: one long-lived thread that performs the blocking device writes,
// one at a time, so that a device which keeps its writes hanging never costs more than this one
// thread.
//
// Threads: the owner (the main thread in the window, a link's owner in korlctl) hands a report
// over (its own copy) under the shared state's mutex and waits on the condition variable, with a
// time limit, until the writer thread has put the result there. At most one write is in flight: a
// write asked for while the previous one is still blocked in the device is refused at once (Busy),
// never queued. The writer thread owns the connection and closes it itself; the state is shared
// (std::shared_ptr), so a thread still blocked in the device when its device object goes, or when
// the program exits, is detached and ends on its own after the write returns. The owner never waits
// for it.
//
// A writer given a HidWritePool has no thread of its own: each write borrows one of the pool's
// threads, with the same hand-over and the same limits. Its connection is then closed by whoever
// is last to need it: the destructor when no write is under way, else the pool's thread when the
// write returns.
#include "HidBackend.h"
#include "HidWritePool.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

enum class HidWriteStatus {
    Written,  // the device took the report
    Failed,   // the device refused it, or there is no writer
    TimedOut, // still blocked in the device when the limit ran out
    Busy,     // the previous write is still blocked in the device: nothing was handed over
};

class HidWriter {
public:
    // The writer thread starts with the first write (devices that are never written to, like the
    // other HID devices of the system, cost no thread); without one every write fails.
    explicit HidWriter(std::unique_ptr<HidConnection> connection);
    // Writes on the pool's threads instead; the writer keeps the pool for its life.
    HidWriter(std::unique_ptr<HidConnection> connection, std::shared_ptr<HidWritePool> pool);
    // Stops the thread: joins it when it is idle, detaches it when it is blocked in the device.
    ~HidWriter();
    HidWriter(const HidWriter&) = delete;
    HidWriter& operator=(const HidWriter&) = delete;

    // The owner. Hands a copy of the report to the writer thread and waits at most `limit` for
    // the device to take it. Processes no events meanwhile.
    HidWriteStatus write(const uint8_t* data, size_t size, std::chrono::milliseconds limit,
                         uint32_t* bytesWritten);

    // The two halves of write(), for an owner with other devices to serve meanwhile: submit()
    // hands the copy over without waiting (Written: handed over; Busy or Failed as for write(),
    // with nothing handed over); waitForSubmitted() then waits until `deadline` for the report
    // handed over last: Written, Failed or TimedOut.
    HidWriteStatus submit(const uint8_t* data, size_t size);
    // *endedAt: when that write ended, where it did.
    HidWriteStatus waitForSubmitted(std::chrono::steady_clock::time_point deadline,
                                    uint32_t* bytesWritten,
                                    std::chrono::steady_clock::time_point* endedAt = nullptr);

    // Runs f(connection) on the calling thread while no write uses the connection.
    template <class F> auto withConnection(F&& f) {
        std::lock_guard<std::mutex> lock(m_state->connectionMutex);
        return f(*m_state->connection);
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        bool stopped = false;        // guarded by mutex: set once by the owner
        bool requested = false;      // guarded by mutex: a report waits for the thread
        bool inDevice = false;       // guarded by mutex: the thread is blocked in the device
        std::vector<uint8_t> report; // guarded by mutex; the thread moves it out to write it
        uint64_t lastAsked = 0;      // guarded by mutex: number of the newest handed-over write
        uint64_t lastDone = 0;       // guarded by mutex: number of the newest finished write
        int lastResult = -1;         // guarded by mutex: its byte count, -1 on failure
        std::chrono::steady_clock::time_point lastEnded; // guarded by mutex: when it ended

        // The connection serves one call at a time: the thread's writes, or withConnection().
        std::mutex connectionMutex;
        std::unique_ptr<HidConnection> connection;
    };
    static void run(std::shared_ptr<State> state);
    // One pooled write: writes the report waiting (nothing once the writer has stopped) and
    // returns what publishes its result.
    static HidWritePool::Finish carryOut(const std::shared_ptr<State>& state);
    // Takes the waiting report and writes it; `lock` holds state.mutex before and is released.
    static int writeRequested(State& state, std::unique_lock<std::mutex>& lock, uint64_t* number);
    // Publishes a write's result to the waiting caller; `lock` holds state.mutex.
    static void finishWrite(State& state, uint64_t number, int result);
    // Closes the connection of a writer that has gone.
    static void closeConnection(State& state);

    std::shared_ptr<State> m_state;       // shared with the writer thread or the pool's job
    std::shared_ptr<HidWritePool> m_pool; // null: the writer's own thread
    uint64_t m_submitted = 0;             // the owner's: number of the report handed over last
    std::thread m_thread;
};
