#include "DeviceNodeLock.h"

#include <QCryptographicHash>

#include <windows.h>

// A named mutex per device. The name holds a hash of the device's path (lower case: Windows
// spells one path in either case), never the path itself. It is made in Global\ so that programs
// in every session of the machine see it (a module is one per machine); where Global\ refuses us
// (another user made the name there with a DACL that shuts us out), Local\, which no other
// session can reach, so such a name can switch off the lock only between sessions. Windows
// abandons the mutex when its thread or program ends in any way, and the next taker gets it.
//
// A mutex belongs to the thread that took it: let the lock go on that thread (the window and
// korlctl take and let go of theirs on the main thread).
namespace {

class MutexLock : public HidDeviceLock {
public:
    explicit MutexLock(HANDLE mutex) : m_mutex(mutex) {}
    ~MutexLock() override {
        ReleaseMutex(m_mutex);
        CloseHandle(m_mutex);
    }

private:
    const HANDLE m_mutex;
};

std::wstring mutexName(const char* scope, const std::string& path) {
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(path).toLower(),
                                                     QCryptographicHash::Sha256)
                                .toHex()
                                .left(32);
    return (QLatin1String(scope) + QStringLiteral("korl-module-") + QLatin1String(hash))
        .toStdWString();
}

} // namespace

std::unique_ptr<HidDeviceLock> lockDeviceNode(const HidDeviceInfo& info, HidLockStatus* status,
                                              QString* detail) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, mutexName("Global\\", info.path).c_str());
    if (!mutex && GetLastError() == ERROR_ACCESS_DENIED)
        mutex = CreateMutexW(nullptr, FALSE, mutexName("Local\\", info.path).c_str());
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
        return std::make_unique<MutexLock>(mutex);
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
