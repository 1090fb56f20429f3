#pragma once
// A HidBackend around the simulated one that notes when each status request is written, for the
// poll rhythm figures. Notes are taken only while recording is on.
//
// Threads: write() runs on a device's writer thread; the notes cross to the main thread under
// the log's mutex.
#include "DeviceWatcher.h"
#include "SimulatedBackend.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

class TimedBackend : public HidBackend {
public:
    using Clock = std::chrono::steady_clock;
    explicit TimedBackend(SimulatedBackend& inner);

    void setRecording(bool on);
    // The times noted since the last call, oldest first.
    std::vector<Clock::time_point> takeStatusWrites();

    std::vector<HidDeviceInfo> enumerate() override { return m_inner.enumerate(); }
    HidOpenResult open(const HidDeviceInfo& info) override;
    std::unique_ptr<DeviceWatcher> createWatcher() override { return m_inner.createWatcher(); }
    std::unique_ptr<HidDeviceLock> tryLock(const HidDeviceInfo& info, HidLockStatus* status,
                                           QString* detail) override {
        return m_inner.tryLock(info, status, detail);
    }

    struct Log {
        std::mutex mutex;
        bool recording = false;               // guarded by mutex
        std::vector<Clock::time_point> times; // guarded by mutex
    };

private:
    SimulatedBackend& m_inner;
    std::shared_ptr<Log> m_log; // shared with every connection it opened
};
