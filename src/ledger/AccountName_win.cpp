#include "AccountName.h"

#include <iterator>

#include <windows.h>

QString accountName() {
    wchar_t name[257]; // UNLEN + 1
    DWORD size = DWORD(std::size(name));
    if (!GetUserNameW(name, &size) || size == 0)
        return QString();
    return QString::fromWCharArray(name, int(size) - 1); // size counts the terminating zero
}
