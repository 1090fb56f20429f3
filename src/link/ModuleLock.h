#pragma once
// The per-module lock: every handle of a module sees every answer, so exactly one program may
// talk to a module at a time. The window and korlctl take it before they talk to a module.
//
// The lock is an exclusive system lock on a file named after the module's device path (a hash of
// it, so no path from outside ends up in a file name). The system releases it when the process
// ends, however it ends, so a lock never goes stale; the file itself stays and is reused.
//
// Threads: any; a lock belongs to whoever holds the object.
#include <QString>

#include <memory>
#include <string>

class ModuleLock {
public:
    enum class Status {
        Acquired,
        Held,        // another program (or another lock object) holds it
        Unavailable, // the lock file could not be made: the caller goes on without a lock
    };

    ~ModuleLock();
    ModuleLock(const ModuleLock&) = delete;
    ModuleLock& operator=(const ModuleLock&) = delete;

    // Tries once, without waiting. The lock comes back only with Acquired; `detail` tells why it
    // is Unavailable. An empty directory means defaultDirectory().
    static std::unique_ptr<ModuleLock> tryAcquire(const std::string& devicePath, Status* status,
                                                  const QString& directory = {},
                                                  QString* detail = nullptr);

    // Where lock files live: the folder named by KORL_LOCK_DIR when set, else /run/lock where it
    // may be written (shared by every user of the machine), else the system's temporary folder.
    static QString defaultDirectory();
    static QString lockFilePath(const std::string& devicePath, const QString& directory);

private:
    struct Handle;
    explicit ModuleLock(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> m_handle;
};
