/*
 * Turns errno values into Russian phrases, and the C library's texts back into those phrases by
 * way of their code.
 */
#include "FileErrorText.h"

#include <cerrno>
#include <cstring>

QString fileErrorText(int code) {
    switch (code) {
    case ENOSPC:
        return QStringLiteral("нет места на диске");
    case EDQUOT:
        return QStringLiteral("превышена дисковая квота");
    case EFBIG:
        return QStringLiteral("файл превысил допустимый размер");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет доступа");
    case ENOENT:
        return QStringLiteral("нет такого файла или папки");
    case ENOTDIR:
        return QStringLiteral("часть пути — не папка");
    case EISDIR:
        return QStringLiteral("это папка");
    case EROFS:
        return QStringLiteral("файловая система только для чтения");
    case EBADF:
        return QStringLiteral("поток закрыт");
    case EPIPE:
        return QStringLiteral("читающая сторона закрыта");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода");
    case ELOOP:
        return QStringLiteral("слишком много символических ссылок");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя");
    default:
        break;
    }
    // The system text is inserted last, so a percent sign in it cannot be taken for a placeholder.
    return QStringLiteral("системная ошибка %1 (%2)")
        .arg(code)
        .arg(QString::fromLocal8Bit(std::strerror(code)));
}

QString fileErrorText(const QString& systemText) {
    // errno values are small; the C library has no reverse look-up of its own texts.
    for (int code = 1; code < 256; ++code)
        if (systemText == QString::fromLocal8Bit(std::strerror(code)))
            return fileErrorText(code);
    return systemText;
}
