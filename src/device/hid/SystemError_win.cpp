// Plain Win32, no Qt.
#include "SystemError.h"

#include <windows.h>

void clearSystemError() {
    SetLastError(ERROR_SUCCESS);
}

int systemError() {
    return static_cast<int>(GetLastError());
}

bool isAccessDenied(int error) {
    // Keyboards and mice are opened exclusively by the system.
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

bool isDeviceGone(int error) {
    // What ReadFile and WriteFile report for a removed device. hidapi 0.13 formats its message
    // after the failure, which may overwrite the code; the controller's next scan finds the removal
    // anyway.
    return error == ERROR_DEVICE_NOT_CONNECTED || error == ERROR_GEN_FAILURE ||
           error == ERROR_BAD_COMMAND || error == ERROR_FILE_NOT_FOUND;
}
