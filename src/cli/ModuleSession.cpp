/*
 * Takes a module for one command. openSession() first tries the lock, then opens the link, and
 * turns a failure of either into an exit code with a message; callers must see ExitDone before
 * they use the link. heldByAnother() only probes the lock, and exitCodeOf() maps later link errors
 * to exit codes.
 */
#include "ModuleSession.h"

#include "ExitCode.h"

namespace korlctl {

int openSession(const ModuleEntry& entry, KorlctlContext& context, ModuleSession* session,
                QString* message) {
    session->entry = entry;
    ModuleLock::Status status;
    QString detail;
    session->lock = ModuleLock::tryAcquire(context.backend, entry.info, &status, &detail);
    if (status == ModuleLock::Status::Held) {
        *message = QStringLiteral("Модуль %1 занят другой программой").arg(moduleName(entry));
        return ExitInUse;
    }
    // Only a lock that is held stops the command; an unavailable one costs a warning, and
    // `session->lock` is then null.
    if (status == ModuleLock::Status::Unavailable)
        context.err << QStringLiteral("korlctl: предупреждение: блокировка модуля недоступна "
                                      "(%1), работа без неё\n")
                           .arg(detail);
    HidOpenError error = HidOpenError::None;
    session->link =
        ModuleLink::open(context.backend, entry.info, &error, context.link, context.writePool);
    if (!session->link) {
        *message = error == HidOpenError::NoAccess
                       ? QStringLiteral("Нет доступа к модулю %1 (установлено ли правило udev?)")
                             .arg(moduleName(entry))
                       : QStringLiteral("Модуль %1 не открывается").arg(moduleName(entry));
        return ExitNoModule;
    }
    return ExitDone;
}

bool heldByAnother(const ModuleEntry& entry, KorlctlContext& context) {
    ModuleLock::Status status;
    // Taken and let go at once: only to see whether someone else holds it.
    ModuleLock::tryAcquire(context.backend, entry.info, &status);
    // Unavailable counts as not held, so `list` shows such a module as free.
    return status == ModuleLock::Status::Held;
}

int exitCodeOf(LinkError error) {
    return error == LinkError::None ? ExitDone : ExitNoAnswer;
}

} // namespace korlctl
