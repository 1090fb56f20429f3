#pragma once
// TracingBackend: the demo's HID backend. It owns the SimulatedBackend and wraps every connection
// it opens, so each report written or read passes the ReportTap; the real program never sees this.
//
// Threads: enumerate, open and createWatcher run on the main thread (as for any backend). The
// wrapped connections are used by the read thread and the writer thread; what they share with the
// main thread is the tap (thread-safe), held by std::shared_ptr so a writer thread that outlives
// the backend still holds a valid one.
#include "HidBackend.h"
#include "ReportTap.h"
#include "SimulatedBackend.h"

#include <memory>

class TracingBackend : public HidBackend {
public:
    explicit TracingBackend(std::shared_ptr<ReportTap> tap);

    SimulatedBackend& simulated() { return m_simulated; }
    const std::shared_ptr<ReportTap>& tap() const { return m_tap; }

    std::vector<HidDeviceInfo> enumerate() override { return m_simulated.enumerate(); }
    HidOpenResult open(const HidDeviceInfo& info) override;
    std::unique_ptr<DeviceWatcher> createWatcher() override;
    // The simulated modules' own lock scope: the demo's modules are locked in this process only.
    std::unique_ptr<HidDeviceLock> tryLock(const HidDeviceInfo& info, HidLockStatus* status,
                                           QString* detail) override {
        return m_simulated.tryLock(info, status, detail);
    }

private:
    SimulatedBackend m_simulated;
    const std::shared_ptr<ReportTap> m_tap;
};
