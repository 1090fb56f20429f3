#include "SystemError.h"

#include <cerrno>

void clearSystemError() {
    errno = 0;
}

int systemError() {
    return errno;
}

bool isAccessDenied(int error) {
    return error == EACCES || error == EPERM;
}

bool isDeviceGone(int error) {
    // hidraw answers ENODEV to writes and EIO to reads once its device has been removed.
    return error == 0 || error == ENODEV || error == EIO;
}
