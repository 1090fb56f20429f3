#include "LockFile.h"

#include <windows.h>

#include <string>

namespace {

std::wstring widen(const std::string& utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring wide(n > 0 ? size_t(n) : 0, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], n);
    if (!wide.empty())
        wide.pop_back(); // the terminating zero
    return wide;
}

} // namespace

LockFileResult lockFile(const std::string& path, intptr_t* handle, std::string* error) {
    // Opened without sharing: a second open fails until this handle is closed, which the system
    // does when the process ends.
    const HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_SHARING_VIOLATION)
            return LockFileResult::Busy;
        *error = "Windows error " + std::to_string(code);
        return LockFileResult::Failed;
    }
    *handle = reinterpret_cast<intptr_t>(file);
    return LockFileResult::Locked;
}

void unlockFile(intptr_t handle) {
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}
