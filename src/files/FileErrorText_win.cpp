/*
 * Maps Windows error codes to Russian phrases, with one phrase shared by codes that come to the
 * same for the user; other codes show just their number.
 */
#include "FileErrorText.h"

#include <windows.h>

QString fileErrorText(int code) {
    // The code travels as int; the cast restores the unsigned type that GetLastError() returns.
    switch (DWORD(code)) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return QStringLiteral("нет места на диске");
    case ERROR_ACCESS_DENIED:
        return QStringLiteral("нет доступа");
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return QStringLiteral("нет такого файла или папки");
    // Either another handle excludes this access or part of the file is locked.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return QStringLiteral("файл занят другой программой");
    case ERROR_WRITE_PROTECT:
        return QStringLiteral("диск защищён от записи");
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
        return QStringLiteral("читающая сторона закрыта");
    case ERROR_INVALID_HANDLE:
        return QStringLiteral("поток закрыт");
    default:
        break;
    }
    return QStringLiteral("системная ошибка %1").arg(code);
}

QString fileErrorText(const QString& systemText) {
    // Qt words Windows errors through FormatMessage, in the system's language already.
    return systemText;
}
