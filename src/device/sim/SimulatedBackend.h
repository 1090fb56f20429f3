#pragma once
// SimulatedBackend: a HidBackend whose devices are simulated modules (and other HID devices),
// plugged in and out from code. Each plug-in posts devicesChanged() on every watcher it created,
// like the system's broadcast, so the controller reaches its scan the same way as with real
// hardware.
//
// Locks: by default a backend's module locks are its own, as if each backend were a machine of
// its own: suites and programs that make their own backends never see each other's modules held.
// shareLocksIn() puts them in a folder instead (a lock file per simulated path), so that two
// backends or two processes given the same folder contend as programs on one machine do.
//
// Threads: plug, unplug, the queries and tryLock may be called from any thread (one mutex guards
// the device list, another the private lock scope); enumerate, open and createWatcher come from the
// controller on the main thread. Watchers live on the main thread; notifications reach them as
// queued calls, never directly.
#include "Commands.h"
#include "HidBackend.h"
#include "ModuleSimulator.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class SimulatedBackend : public HidBackend {
public:
    SimulatedBackend();
    ~SimulatedBackend() override;

    // Plugs `module` in as a device with these identifiers and returns its new instance id.
    // An empty path takes the lowest free "sim/hidrawN", so a path freed by an unplug is reused
    // as the system reuses /dev/hidrawN; a given path may repeat one in use or freed before.
    // A module plugged in already is unplugged first. A given instance id keeps an identity
    // across a re-plug, as systems without a per-plug device name show it (Windows, no sysfs).
    std::string plug(const std::shared_ptr<ModuleSimulator>& module,
                     uint16_t vendorId = ModuleVendorId, uint16_t productId = ModuleProductId,
                     const std::string& path = {}, const std::string& instanceId = {});
    // A new module with the default state, plugged in.
    std::shared_ptr<ModuleSimulator> plugModule(const std::string& path = {});
    // Another HID device: a silent simulator under foreign identifiers.
    std::shared_ptr<ModuleSimulator> plugOther(uint16_t vendorId, uint16_t productId);
    // Pulls the plug: the module's connections fail with isGone() from now on. False when it was
    // not plugged in.
    bool unplug(const std::shared_ptr<ModuleSimulator>& module);
    void unplugAll();

    // Plugged-in devices in the system's order (the order they were plugged in).
    std::vector<HidDeviceInfo> pluggedDevices() const;
    std::string instanceIdOf(const std::shared_ptr<ModuleSimulator>& module) const;
    std::string pathOf(const std::shared_ptr<ModuleSimulator>& module) const;

    // With notifications off, plug and unplug post nothing (benchmarks scan by hand).
    void setNotifications(bool on);
    // Posts devicesChanged() on every watcher, as a system broadcast would.
    void notifyDevicesChanged();

    // Module locks from now on go to lock files in `directory` (the caller's own folder, made
    // beforehand); empty: back to this backend's private scope. Call before any lock is taken.
    void shareLocksIn(const QString& directory);

    int enumerateCount() const { return m_enumerateCount.load(); }
    int openCount() const { return m_openCount.load(); }

    // HidBackend
    std::vector<HidDeviceInfo> enumerate() override;
    HidOpenResult open(const HidDeviceInfo& info) override;
    std::unique_ptr<DeviceWatcher> createWatcher() override;
    std::unique_ptr<HidDeviceLock> tryLock(const HidDeviceInfo& info, HidLockStatus* status,
                                           QString* detail) override;

    struct WatcherList; // shared with the watchers, which may outlive the backend
    struct LockScope;   // shared with the locks, which may outlive the backend

private:
    struct Plugged {
        HidDeviceInfo info;
        std::shared_ptr<ModuleSimulator> module;
        uint64_t generation = 0;
    };
    bool unplugLocked(const std::shared_ptr<ModuleSimulator>& module);
    std::string freePathLocked() const;

    mutable std::mutex m_mutex;
    std::vector<Plugged> m_plugged; // guarded by m_mutex
    // instance id -> plug-in, so that opening is not a search of the list; guarded by m_mutex
    std::unordered_map<std::string, std::pair<std::shared_ptr<ModuleSimulator>, uint64_t>> m_byId;
    uint32_t m_nextInstance = 1; // guarded by m_mutex
    std::atomic<bool> m_notify{true};
    std::atomic<int> m_enumerateCount{0};
    std::atomic<int> m_openCount{0};
    std::shared_ptr<WatcherList> m_watchers;
    std::shared_ptr<LockScope> m_locks;
    QString m_lockDirectory; // set before locks are taken; empty: the private scope
};
