#include "DeviceHolders.h"

#include "ModuleObjectName_win.h"

#include <QFileInfo>

#include <windows.h>

// Windows names no holder of a HID handle to an ordinary program. One of ours that holds a
// module's lock keeps a record of its process id beside it (DeviceNodeLock_win.cpp): that
// program is named, with its user where this user may ask.

namespace {

QString programName(HANDLE process) {
    wchar_t image[MAX_PATH];
    DWORD size = MAX_PATH;
    if (!QueryFullProcessImageNameW(process, 0, image, &size))
        return {};
    return QFileInfo(QString::fromWCharArray(image, int(size))).fileName();
}

QString userName(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return {};
    QString name;
    alignas(TOKEN_USER) char buffer[256];
    DWORD size = 0;
    if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size)) {
        wchar_t user[256];
        wchar_t domain[256];
        DWORD userSize = 256;
        DWORD domainSize = 256;
        SID_NAME_USE use;
        if (LookupAccountSidW(nullptr, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, user,
                              &userSize, domain, &domainSize, &use))
            name = QString::fromWCharArray(user, int(userSize));
    }
    CloseHandle(token);
    return name;
}

} // namespace

std::vector<DeviceHolder> findDeviceHolders(const QString& devicePath, const QString&,
                                            const HolderScanLimits& limits) {
    std::vector<DeviceHolder> found;
    if (limits.holders < 1)
        return found;
    HANDLE record = OpenFileMappingW(
        FILE_MAP_READ, FALSE,
        moduleObjectName(HolderRecordScope, devicePath.toStdString(), HolderRecordSuffix).c_str());
    if (!record)
        return found;
    DWORD pid = 0;
    if (const void* view = MapViewOfFile(record, FILE_MAP_READ, 0, 0, sizeof(DWORD))) {
        CopyMemory(&pid, view, sizeof pid);
        UnmapViewOfFile(view);
    }
    CloseHandle(record);
    if (pid == 0 || pid == GetCurrentProcessId())
        return found;
    DeviceHolder holder;
    holder.pid = qint64(pid);
    if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
        holder.program = programName(process);
        holder.user = userName(process);
        CloseHandle(process);
    }
    found.push_back(holder);
    return found;
}
