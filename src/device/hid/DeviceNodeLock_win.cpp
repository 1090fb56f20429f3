#include "DeviceNodeLock.h"

#include "ModuleObjectName_win.h"

#include <windows.h>

// A named mutex per device (ModuleObjectName_win.h). It is made in Global\ so that programs
// in every session of the machine see it (a module is one per machine); where Global\ refuses us
// (another user made the name there with a DACL that shuts us out), Local\, which no other
// session can reach, so such a name can switch off the lock only between sessions. Windows
// abandons the mutex when its thread or program ends in any way, and the next taker gets it.
// While it holds the lock, a program keeps a record of its process id beside it, so that another
// of our programs that finds the module taken can name the holder; the record goes with the
// lock, or with the program.
//
// A mutex belongs to the thread that took it: let the lock go on that thread (the window and
// korlctl take and let go of theirs on the main thread).
namespace {

class MutexLock : public HidDeviceLock {
public:
    MutexLock(HANDLE mutex, HANDLE holderRecord) : m_mutex(mutex), m_holderRecord(holderRecord) {}
    ~MutexLock() override {
        if (m_holderRecord)
            CloseHandle(m_holderRecord);
        ReleaseMutex(m_mutex);
        CloseHandle(m_mutex);
    }

private:
    const HANDLE m_mutex;
    const HANDLE m_holderRecord;
};

// The record of this process as the holder; null where it cannot be made (the lock holds anyway).
HANDLE recordHolder(const std::string& path) {
    HANDLE record =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DWORD),
                           moduleObjectName(HolderRecordScope, path, HolderRecordSuffix).c_str());
    if (!record)
        return nullptr;
    if (void* view = MapViewOfFile(record, FILE_MAP_WRITE, 0, 0, sizeof(DWORD))) {
        const DWORD pid = GetCurrentProcessId();
        CopyMemory(view, &pid, sizeof pid);
        UnmapViewOfFile(view);
        return record;
    }
    CloseHandle(record);
    return nullptr;
}

} // namespace

std::unique_ptr<HidDeviceLock> lockDeviceNode(const HidDeviceInfo& info, HidLockStatus* status,
                                              QString* detail) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, moduleObjectName("Global\\", info.path).c_str());
    if (!mutex && GetLastError() == ERROR_ACCESS_DENIED)
        mutex = CreateMutexW(nullptr, FALSE, moduleObjectName("Local\\", info.path).c_str());
    if (!mutex) {
        *status = HidLockStatus::Unavailable;
        if (detail)
            *detail = QStringLiteral("ошибка Windows %1").arg(GetLastError());
        return nullptr;
    }
    switch (WaitForSingleObject(mutex, 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED: // its holder ended without letting go
        *status = HidLockStatus::Locked;
        return std::make_unique<MutexLock>(mutex, recordHolder(info.path));
    case WAIT_TIMEOUT:
        *status = HidLockStatus::Held;
        break;
    default:
        *status = HidLockStatus::Unavailable;
        if (detail)
            *detail = QStringLiteral("ошибка Windows %1").arg(GetLastError());
        break;
    }
    CloseHandle(mutex);
    return nullptr;
}
