#pragma once
// The per-module lock: every handle of a module sees every answer, so exactly one program may
// talk to a module at a time. The window and korlctl take it before they talk to a module.
//
// The lock lives on the module itself and the backend decides how (the real one: flock on the
// hidraw node, a named mutex on Windows; the simulated one: a scope of its own). So only a
// program that may talk to the module can hold it, nothing another user leaves anywhere can
// block it or switch it off, and the system releases it when a program ends in any way.
//
// Threads: any; a lock belongs to whoever holds the object (on Windows, let it go on the thread
// that took it).
#include "HidBackend.h"

#include <QString>

#include <memory>

class ModuleLock {
public:
    enum class Status {
        Acquired,
        Held,        // another program (or another lock object) holds it
        Unavailable, // no lock can be taken on this device: the caller goes on without one
    };

    ~ModuleLock();
    ModuleLock(const ModuleLock&) = delete;
    ModuleLock& operator=(const ModuleLock&) = delete;

    // Tries once, never waits or blocks. The lock comes back only with Acquired; `detail` tells
    // why it is Unavailable.
    static std::unique_ptr<ModuleLock> tryAcquire(HidBackend& backend, const HidDeviceInfo& device,
                                                  Status* status, QString* detail = nullptr);

private:
    explicit ModuleLock(std::unique_ptr<HidDeviceLock> held);
    std::unique_ptr<HidDeviceLock> m_held;
};
