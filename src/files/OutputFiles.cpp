#include "OutputFiles.h"

#include <QFile>
#include <QSaveFile>

#include <cstdio>

bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error) {
    if (path == QLatin1String("-")) {
        QFile out;
        if (out.open(stdout, QIODevice::WriteOnly) && out.write(bytes) == bytes.size() &&
            out.flush())
            return true;
        *error =
            QStringLiteral("Не удалось записать в стандартный вывод: %1").arg(out.errorString());
        return false;
    }
    // Written beside the file and renamed over it only when every byte is on disk.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    *error = QStringLiteral("Не удалось записать файл «%1»: %2").arg(path, file.errorString());
    file.cancelWriting();
    return false;
}
