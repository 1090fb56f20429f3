// What the commands share: errors, the module of -m, and the report of a change.
#include "Commands.h"
#include "ExitCode.h"
#include "JsonOutput.h"
#include "KorlctlCommands.h"

#include <algorithm>
#include <thread>

namespace korlctl {

// Reports an operation's error and returns its exit code, so a caller can write return fail(...).
// The JSON branch is handled here because the error's own id is still known; the overload taking a
// code can only derive an id from that code. Plain text needs no id and is passed on.
int fail(KorlctlContext& context, OpError error, const QString& message,
         const ModuleEntry* module) {
    const int code = exitCodeOf(error);
    if (context.json) {
        writeJson(context.err, errorJson(opErrorId(error), code, message, module), true);
        context.err.flush();
        return code;
    }
    return fail(context, code, message, module);
}

int fail(KorlctlContext& context, int code, const QString& message, const ModuleEntry* module) {
    if (context.json)
        writeJson(context.err, errorJson(errorIdOfExitCode(code), code, message, module), true);
    else
        context.err << QStringLiteral("korlctl: ") << message << '\n';
    context.err.flush();
    return code;
}

// Chooses the module, opens a session and runs work on it; the code work returns becomes the
// result. A failure before that is already reported here and work is not called. The session is a
// local variable, so work must not keep a reference to it.
int withModule(const CommandLine& cl, KorlctlContext& context,
               const std::function<int(ModuleSession&)>& work) {
    ModuleEntry entry;
    try {
        // A null pointer says that -m was absent, which differs from an empty name given as
        // --module=.
        entry = chooseModule(attachedModules(context.backend), cl.module ? &*cl.module : nullptr);
    } catch (const ModuleChoiceError& error) {
        return fail(context, error.error(), error.message());
    }
    ModuleSession session;
    QString message;
    const OpError error = openSession(entry, context, &session, &message);
    if (error != OpError::None)
        return fail(context, error, message, &entry);
    return work(session);
}

// Any code other than ExitDone means the error has already been reported, so the caller should
// just return it and print nothing more.
int readStatus(ModuleSession& session, KorlctlContext& context, TStatusReport* report) {
    const LinkError error = session.link->exchange(CmdStatus, report);
    if (error == LinkError::None)
        return ExitDone;
    return fail(
        context, opErrorOf(error),
        QStringLiteral("Модуль %1: %2").arg(moduleName(session.entry), linkErrorText(error)),
        &session.entry);
}

// Reports the outcome of one change and returns its exit code. In JSON mode the caller's extra
// keys are merged into the change record.
int reportChange(KorlctlContext& context, const UnitReport& row, const QJsonObject& json) {
    const int code = exitCodeOf(row.error);
    if (context.json) {
        // An error is the error object, carrying the change record's keys as well.
        QJsonObject record = changeJson(row);
        // Inserting replaces an existing key, so the caller's value wins over the record's; error,
        // message and exitCode are added later and win over both.
        for (auto it = json.begin(); it != json.end(); ++it)
            record.insert(it.key(), it.value());
        // A difference found on reading back is a result, with its mismatches to show, so it goes
        // to the normal output although its code is not ExitDone.
        if (code == ExitDone || code == ExitDifferent) {
            writeJson(context.out, record);
        } else {
            record.insert(QStringLiteral("error"), opErrorId(row.error));
            record.insert(QStringLiteral("message"),
                          QStringLiteral("Модуль %1: %2").arg(moduleName(row.entry), row.message));
            record.insert(QStringLiteral("exitCode"), code);
            writeJson(context.err, record, true);
        }
        context.out.flush();
        return code;
    }
    switch (row.error) {
    case OpError::None:
        context.out << QStringLiteral("Модуль %1: изменения проверены чтением\n")
                           .arg(moduleName(row.entry));
        break;
    case OpError::Different:
        context.out << QStringLiteral("Модуль %1: прочитано не то, что отправлено:\n")
                           .arg(moduleName(row.entry));
        for (const Mismatch& m : row.mismatches)
            context.out << QStringLiteral("  %1: отправлено %2, прочитано %3\n")
                               .arg(m.field, m.sent, m.read);
        break;
    default:
        break;
    }
    // Flushed before fail writes to the error stream, so that the two streams keep their order.
    // The code fail returns can be ignored: it comes from the same row.error.
    context.out.flush();
    if (code != ExitDone && code != ExitDifferent)
        fail(context, row.error,
             QStringLiteral("Модуль %1: %2").arg(moduleName(row.entry), row.message), &row.entry);
    return code;
}

} // namespace korlctl
