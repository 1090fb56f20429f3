/*
 * Keeps the list of plugged-in simulated modules and answers enumeration, opening, watching and
 * locking from it. plug() files a module under an instance id with the generation its attach()
 * returned; open() looks that id up and gives both to a connection, which ties the handle to one
 * plug-in. Changes to the list are made under m_mutex and announced only after it is released.
 * Watchers and private locks register in shared structures with mutexes of their own and take
 * themselves out when destroyed.
 */
#include "SimulatedBackend.h"

#include "DeviceWatcher.h"
#include "LockFile.h"
#include "SimulatedConnection.h"

#include <QCryptographicHash>
#include <QDir>
#include <QMetaObject>

#include <algorithm>
#include <cstdio>
#include <unordered_set>

// The private lock scope: the instance ids held. A plug-in is the simulated device node, so a
// module plugged in again is a new node, free whatever its path.
struct SimulatedBackend::LockScope {
    std::mutex mutex;
    std::unordered_set<std::string> held; // guarded by mutex
};

// The raw pointers stay valid while the mutex is held: a watcher being destroyed has to take the
// same mutex to leave the list, so it waits until a walk over the list is finished.
struct SimulatedBackend::WatcherList {
    std::mutex mutex;
    std::vector<DeviceWatcher*> watchers; // guarded by mutex; each removes itself when destroyed
};

namespace {

class SimulatedWatcher : public DeviceWatcher {
public:
    explicit SimulatedWatcher(std::shared_ptr<SimulatedBackend::WatcherList> list)
        : m_list(std::move(list)) {
        std::lock_guard<std::mutex> lock(m_list->mutex);
        m_list->watchers.push_back(this);
    }
    ~SimulatedWatcher() override {
        std::lock_guard<std::mutex> lock(m_list->mutex);
        // The constructor put this pointer in, so find() always hits; erasing end() would be
        // undefined behaviour.
        m_list->watchers.erase(std::find(m_list->watchers.begin(), m_list->watchers.end(), this));
    }

private:
    const std::shared_ptr<SimulatedBackend::WatcherList> m_list;
};

// Stands for a key that tryLock() has already inserted in the scope. Make one only after a
// successful insert, or its destructor would free a lock that someone else holds.
class ScopeLock : public HidDeviceLock {
public:
    ScopeLock(std::shared_ptr<SimulatedBackend::LockScope> scope, std::string key)
        : m_scope(std::move(scope)), m_key(std::move(key)) {}
    ~ScopeLock() override {
        std::lock_guard<std::mutex> lock(m_scope->mutex);
        m_scope->held.erase(m_key);
    }

private:
    const std::shared_ptr<SimulatedBackend::LockScope> m_scope;
    const std::string m_key;
};

// Owns the handle that lockFile() filled in and gives it back to unlockFile() once, on
// destruction.
class FileLock : public HidDeviceLock {
public:
    explicit FileLock(intptr_t handle) : m_handle(handle) {}
    ~FileLock() override { unlockFile(m_handle); }

private:
    const intptr_t m_handle;
};

} // namespace

SimulatedBackend::SimulatedBackend()
    : m_watchers(std::make_shared<WatcherList>()), m_locks(std::make_shared<LockScope>()) {}

// Modules are shared with callers and open connections and may live on, so each is detached here
// to make those connections fail. No notification is posted.
SimulatedBackend::~SimulatedBackend() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Plugged& p : m_plugged)
        p.module->detach();
}

std::string SimulatedBackend::plug(const std::shared_ptr<ModuleSimulator>& module,
                                   uint16_t vendorId, uint16_t productId, const std::string& path,
                                   const std::string& keptInstanceId) {
    std::string instanceId;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Comes before attach(), because unplugLocked() detaches the module and would undo a fresh
        // attachment. It also frees the module's old path, so freePathLocked() may hand out the
        // same one again.
        unplugLocked(module);
        Plugged p;
        p.module = module;
        p.generation = module->attach();
        p.info.path = path.empty() ? freePathLocked() : path;
        // The longest id takes 27 characters: 9 for the prefix, 5 for each identifier with its
        // separator, and up to 8 hex digits of counter, as %04X pads but does not cut.
        char id[48];
        // Shaped like the kernel's HID device name, which is new on every plug-in.
        std::snprintf(id, sizeof id, "sim:0003:%04X:%04X.%04X", vendorId, productId,
                      unsigned(m_nextInstance++));
        // The counter has advanced even when a kept id is used, so the next generated id is a new
        // one either way.
        p.info.instanceId = instanceId = keptInstanceId.empty() ? std::string(id) : keptInstanceId;
        p.info.vendorId = vendorId;
        p.info.productId = productId;
        // The strings are taken once per plug-in. A later setIdentity() shows in open connections,
        // which ask the module, but in the device list only after another plug().
        p.info.manufacturer = module->manufacturer();
        p.info.product = module->product();
        p.info.serialNumber = module->serialNumber();
        m_byId[instanceId] = {module, p.generation};
        m_plugged.push_back(std::move(p));
    }
    // Runs outside the block above, so m_mutex and the watcher list's mutex are never held
    // together, and the device is already listed when a watcher's scan follows.
    if (m_notify.load())
        notifyDevicesChanged();
    return instanceId;
}

std::shared_ptr<ModuleSimulator> SimulatedBackend::plugModule(const std::string& path) {
    auto module = std::make_shared<ModuleSimulator>();
    plug(module, ModuleVendorId, ModuleProductId, path);
    return module;
}

std::shared_ptr<ModuleSimulator> SimulatedBackend::plugOther(uint16_t vendorId,
                                                             uint16_t productId) {
    auto other = std::make_shared<ModuleSimulator>();
    // Silence and identity are set before plug(), which copies the strings and announces the
    // device.
    other->setSilent(true);
    other->setIdentity(QStringLiteral("Other maker"), QStringLiteral("Other HID device"),
                       QString());
    plug(other, vendorId, productId);
    return other;
}

bool SimulatedBackend::unplug(const std::shared_ptr<ModuleSimulator>& module) {
    bool was;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        was = unplugLocked(module);
    }
    if (was && m_notify.load())
        notifyDevicesChanged();
    return was;
}

// Empties the list in one locked step and posts a single notification for the lot, or none if
// nothing was plugged in.
void SimulatedBackend::unplugAll() {
    bool any;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        any = !m_plugged.empty();
        for (Plugged& p : m_plugged)
            p.module->detach();
        m_plugged.clear();
        m_byId.clear();
    }
    if (any && m_notify.load())
        notifyDevicesChanged();
}

// Needs m_mutex held. Finds the module by pointer, not by path or id, and leaves the notification
// to the caller.
bool SimulatedBackend::unplugLocked(const std::shared_ptr<ModuleSimulator>& module) {
    const auto it = std::find_if(m_plugged.begin(), m_plugged.end(),
                                 [&](const Plugged& p) { return p.module == module; });
    if (it == m_plugged.end())
        return false;
    module->detach();
    // The id is read through the iterator, so this must come before the list entry is erased.
    m_byId.erase(it->info.instanceId);
    m_plugged.erase(it);
    return true;
}

// Needs m_mutex held. With sim/hidraw0 and sim/hidraw2 in use it returns sim/hidraw1; the search
// ends because the set of used paths is finite.
std::string SimulatedBackend::freePathLocked() const {
    std::unordered_set<std::string> used;
    for (const Plugged& p : m_plugged)
        used.insert(p.info.path);
    for (int n = 0;; ++n) {
        std::string path = "sim/hidraw" + std::to_string(n);
        if (!used.count(path))
            return path;
    }
}

std::vector<HidDeviceInfo> SimulatedBackend::pluggedDevices() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<HidDeviceInfo> result;
    result.reserve(m_plugged.size());
    for (const Plugged& p : m_plugged)
        result.push_back(p.info);
    return result;
}

// Returns an empty string for a module that is not plugged in, as pathOf() does.
std::string SimulatedBackend::instanceIdOf(const std::shared_ptr<ModuleSimulator>& module) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Plugged& p : m_plugged)
        if (p.module == module)
            return p.info.instanceId;
    return {};
}

std::string SimulatedBackend::pathOf(const std::shared_ptr<ModuleSimulator>& module) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Plugged& p : m_plugged)
        if (p.module == module)
            return p.info.path;
    return {};
}

void SimulatedBackend::setNotifications(bool on) {
    m_notify.store(on);
}

void SimulatedBackend::notifyDevicesChanged() {
    // Crosses to the watchers' (main) thread as a queued call by name: nothing of ours travels
    // through Qt's event queue. A call queued for a watcher destroyed meanwhile is discarded.
    std::lock_guard<std::mutex> lock(m_watchers->mutex);
    // Queued delivery also means that no slot runs under this mutex, so a slot may destroy its
    // watcher without deadlock.
    for (DeviceWatcher* w : m_watchers->watchers)
        QMetaObject::invokeMethod(w, "devicesChanged", Qt::QueuedConnection);
}

std::vector<HidDeviceInfo> SimulatedBackend::enumerate() {
    ++m_enumerateCount;
    return pluggedDevices();
}

// Goes by instance id alone: information from an earlier plug-in with a generated id fails here
// even when its path is in use again.
HidOpenResult SimulatedBackend::open(const HidDeviceInfo& info) {
    ++m_openCount;
    HidOpenResult result;
    std::shared_ptr<ModuleSimulator> module;
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_byId.find(info.instanceId);
        if (it != m_byId.end()) {
            // Copying the pointer out keeps the module alive without the lock. If it is unplugged
            // before the connection is made, the connection carries an outdated generation and
            // finds itself gone.
            module = it->second.first;
            generation = it->second.second;
        }
    }
    if (!module) {
        result.error = HidOpenError::CannotOpen; // gone since the enumeration
        return result;
    }
    switch (module->openMode()) {
    case SimOpenMode::CannotOpen:
        result.error = HidOpenError::CannotOpen;
        break;
    case SimOpenMode::NoAccess:
        result.error = HidOpenError::NoAccess;
        break;
    case SimOpenMode::Normal:
        result.connection = std::make_unique<SimulatedConnection>(module, generation);
        break;
    }
    return result;
}

std::unique_ptr<DeviceWatcher> SimulatedBackend::createWatcher() {
    return std::make_unique<SimulatedWatcher>(m_watchers);
}

void SimulatedBackend::shareLocksIn(const QString& directory) {
    m_lockDirectory = directory;
}

// Returns null unless the lock was obtained, with the reason in status, which must not be null.
// detail is optional and is written only for Unavailable.
std::unique_ptr<HidDeviceLock> SimulatedBackend::tryLock(const HidDeviceInfo& info,
                                                         HidLockStatus* status, QString* detail) {
    if (m_lockDirectory.isEmpty()) {
        std::lock_guard<std::mutex> lock(m_locks->mutex);
        // The insert is both test and claim in one step under the mutex, so two threads cannot
        // both obtain the same id.
        if (!m_locks->held.insert(info.instanceId).second) {
            *status = HidLockStatus::Held;
            return nullptr;
        }
        *status = HidLockStatus::Locked;
        return std::make_unique<ScopeLock>(m_locks, info.instanceId);
    }
    // Processes agree on paths (the same module description gives the same ones), not on
    // instance ids. A hash keeps the path out of the file name.
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(info.path), QCryptographicHash::Sha256)
            .toHex()
            .left(24);
    // The 24 hex digits are the first 12 bytes of the digest; equal paths give equal file names,
    // which is what makes two backends contend.
    const QString file =
        QDir(m_lockDirectory).filePath(QStringLiteral("sim-%1.lock").arg(QLatin1String(hash)));
    intptr_t handle = 0;
    std::string error;
    switch (lockFile(QDir::toNativeSeparators(file).toStdString(), &handle, &error)) {
    case LockFileResult::Locked:
        *status = HidLockStatus::Locked;
        return std::make_unique<FileLock>(handle);
    case LockFileResult::Busy:
        *status = HidLockStatus::Held;
        return nullptr;
    // Failure to work with the lock file is kept apart from Held, so the caller can tell a broken
    // folder from a busy module.
    case LockFileResult::Failed:
        break;
    }
    *status = HidLockStatus::Unavailable;
    if (detail)
        *detail = QStringLiteral("%1: %2").arg(file, QString::fromStdString(error));
    return nullptr;
}
