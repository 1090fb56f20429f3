/*
 * Makes one lock attempt through the backend and wraps a success in an object that holds the lock
 * until it is destroyed.
 */
#include "ModuleLock.h"

ModuleLock::ModuleLock(std::unique_ptr<HidDeviceLock> held) : m_held(std::move(held)) {}

ModuleLock::~ModuleLock() = default;

std::unique_ptr<ModuleLock> ModuleLock::tryAcquire(HidBackend& backend, const HidDeviceInfo& device,
                                                   Status* status, QString* detail) {
    HidLockStatus result = HidLockStatus::Unavailable;
    std::unique_ptr<HidDeviceLock> held = backend.tryLock(device, &result, detail);
    switch (result) {
    case HidLockStatus::Locked:
        // Locked without a lock object falls through to Unavailable, so Acquired never comes with
        // nothing held.
        if (held) {
            *status = Status::Acquired;
            return std::unique_ptr<ModuleLock>(new ModuleLock(std::move(held)));
        }
        break;
    case HidLockStatus::Held:
        *status = Status::Held;
        return nullptr;
    case HidLockStatus::Unavailable:
        break;
    }
    *status = Status::Unavailable;
    return nullptr;
}
