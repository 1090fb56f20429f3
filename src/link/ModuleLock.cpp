#include "ModuleLock.h"

#include "LockFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

struct ModuleLock::Handle {
    intptr_t value = 0;
    ~Handle() { unlockFile(value); }
};

ModuleLock::ModuleLock(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {}

ModuleLock::~ModuleLock() = default;

QString ModuleLock::defaultDirectory() {
    // Every program that talks to modules must look in the same place; the variable serves
    // systems (and test runs) that keep such files elsewhere.
    const QString chosen = qEnvironmentVariable("KORL_LOCK_DIR");
    if (!chosen.isEmpty())
        return chosen;
#ifndef Q_OS_WIN
    const QFileInfo runLock(QStringLiteral("/run/lock"));
    if (runLock.isDir() && runLock.isWritable())
        return runLock.filePath();
#endif
    return QDir::tempPath();
}

QString ModuleLock::lockFilePath(const std::string& devicePath, const QString& directory) {
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(devicePath), QCryptographicHash::Sha256)
            .toHex()
            .left(24);
    const QString dir = directory.isEmpty() ? defaultDirectory() : directory;
    return QDir(dir).filePath(QStringLiteral("korl-module-%1.lock").arg(QLatin1String(hash)));
}

std::unique_ptr<ModuleLock> ModuleLock::tryAcquire(const std::string& devicePath, Status* status,
                                                   const QString& directory, QString* detail) {
    const QString path = lockFilePath(devicePath, directory);
    intptr_t value = 0;
    std::string error;
    switch (lockFile(QDir::toNativeSeparators(path).toStdString(), &value, &error)) {
    case LockFileResult::Locked: {
        *status = Status::Acquired;
        auto handle = std::make_unique<Handle>();
        handle->value = value;
        return std::unique_ptr<ModuleLock>(new ModuleLock(std::move(handle)));
    }
    case LockFileResult::Busy:
        *status = Status::Held;
        return nullptr;
    case LockFileResult::Failed:
        break;
    }
    *status = Status::Unavailable;
    if (detail)
        *detail = QStringLiteral("%1: %2").arg(path, QString::fromStdString(error));
    return nullptr;
}
