/*
 * Takes a module for an operation by locking it and then opening its link, and turns a failure
 * into an OpError with a Russian message. The lock comes first, so a module found locked by
 * another program is not opened here. The result lies in the caller's ModuleSession, which owns
 * both the lock and the link.
 */
#include "ModuleSession.h"

#include "DeviceHolders.h"

namespace ops {

OpError openSession(const ModuleEntry& entry, Environment& environment, ModuleSession* session,
                    QString* message) {
    session->entry = entry;
    ModuleLock::Status status;
    QString detail;
    session->lock = ModuleLock::tryAcquire(environment.backend, entry.info, &status, &detail);
    if (status == ModuleLock::Status::Held) {
        *message = QStringLiteral("Модуль %1 занят другой программой").arg(moduleName(entry));
        // Named where the system can tell (the holder has the module's node open).
        const QString holders =
            holdersText(findDeviceHolders(QString::fromStdString(entry.info.path)));
        if (!holders.isEmpty())
            *message += QStringLiteral(": ") + holders;
        return OpError::InUse;
    }
    // Held alone stops the opening; without locks the session goes on, and `warn` may be unset.
    if (status == ModuleLock::Status::Unavailable && environment.warn)
        environment.warn(
            QStringLiteral("блокировка модуля недоступна (%1), работа без неё").arg(detail));
    HidOpenError error = HidOpenError::None;
    session->link = ModuleLink::open(environment.backend, entry.info, &error, environment.link,
                                     environment.writePool);
    // On both failures below a lock already taken stays in `session`, until the caller drops or
    // overwrites it.
    if (!session->link) {
        if (error == HidOpenError::NoAccess) {
            *message = QStringLiteral("Нет доступа к модулю %1 (установлено ли правило udev?)")
                           .arg(moduleName(entry));
            return OpError::NoAccess;
        }
        *message = QStringLiteral("Модуль %1 не открывается").arg(moduleName(entry));
        return OpError::CannotOpen;
    }
    return OpError::None;
}

bool heldByAnother(const ModuleEntry& entry, Environment& environment) {
    ModuleLock::Status status;
    // Taken and let go at once: only to see whether someone else holds it.
    ModuleLock::tryAcquire(environment.backend, entry.info, &status);
    // Unavailable counts as not held: without locks another holder cannot be seen.
    return status == ModuleLock::Status::Held;
}

OpError opErrorOf(LinkError error) {
    switch (error) {
    case LinkError::None:
        return OpError::None;
    case LinkError::Gone:
        return OpError::Unplugged;
    default:
        return OpError::NoAnswer;
    }
}

} // namespace ops
