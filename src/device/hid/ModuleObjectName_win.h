#pragma once
// The names of the kernel objects that stand for one module on Windows: the lock's mutex and the
// record of who holds it. The name holds a hash of the device's path (lower case: Windows spells
// one path in either case), never the path itself.
#include <QCryptographicHash>
#include <QString>

#include <string>

// `scope` "Global\\" or "Local\\"; `suffix` names the object's role ("" for the mutex).
inline std::wstring moduleObjectName(const char* scope, const std::string& path,
                                     const char* suffix = "") {
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(path).toLower(),
                                                     QCryptographicHash::Sha256)
                                .toHex()
                                .left(32);
    return (QLatin1String(scope) + QStringLiteral("korl-module-") + QLatin1String(hash) +
            QLatin1String(suffix))
        .toStdWString();
}

// The holder record: a small shared memory holding the holder's process id. Local\: making a
// Global\ one needs a privilege ordinary users lack, so a holder in another session is not seen.
constexpr const char* HolderRecordScope = "Local\\";
constexpr const char* HolderRecordSuffix = "-holder";
