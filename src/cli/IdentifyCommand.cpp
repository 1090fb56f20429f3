// identify: the module blinks its lamp so that the operator can find it among others.
#include "ExitCode.h"
#include "Identify.h"
#include "JsonOutput.h"
#include "KorlctlCommands.h"

namespace korlctl {

// The order of the checks is the priority: a link error hides the other results, and a lamp not
// put back (1) outranks an interruption (130).
int identifyExitCode(const IdentifyResult& result) {
    if (result.error != LinkError::None)
        return ExitNoAnswer;
    if (!result.followed)
        return exitCodeOf(ops::OpError::NotFollowed);
    if (!result.lampAsBefore)
        return ExitDifferent;
    return result.interrupted ? int(ExitInterrupted) : int(ExitDone);
}

int runIdentify(const CommandLine& cl, KorlctlContext& context) {
    IdentifyTiming timing;
    // The duration is kept in milliseconds: 5 seconds become 5000 here, and the message below
    // divides by 1000 to show 5 again.
    timing.duration = std::chrono::seconds(cl.seconds.value_or(DefaultIdentifySeconds));
    return withModule(cl, context, [&](ModuleSession& session) {
        // With --json this line is left out, so that standard output holds nothing but the record.
        // The flush shows it before the blinking starts, not after it has ended.
        if (!cl.json) {
            context.out << QStringLiteral("Модуль %1 мигает лампой %2 с (Ctrl+C — закончить)\n")
                               .arg(moduleName(session.entry))
                               .arg(timing.duration.count() / 1000);
            context.out.flush();
        }
        // Ctrl+C ends the blinking early; the lamp is put back all the same.
        const IdentifyResult result = identifyModule(*session.link, timing, context.interrupted);
        const int code = identifyExitCode(result);
        if (cl.json) {
            const QJsonObject record{{QStringLiteral("lampRestored"), result.lampAsBefore},
                                     {QStringLiteral("lampWasOn"), result.wasOn},
                                     {QStringLiteral("interrupted"), result.interrupted},
                                     {QStringLiteral("message"), result.message}};
            // A lamp not put back is still a full result in JSON: the record goes to standard
            // output with "lampRestored" false and code 1. Only a module that did not answer or
            // did not follow gives an error object.
            if (code == ExitDone || code == ExitInterrupted || code == ExitDifferent)
                writeJson(context.out, withModuleKeys(session.entry, record));
            else
                return fail(
                    context, code,
                    QStringLiteral("Модуль %1: %2").arg(moduleName(session.entry), result.message),
                    &session.entry);
            return code;
        }
        // In text, unlike JSON, code 1 is not among these: a lamp not put back is reported below
        // as an error, on the error stream.
        if (code == ExitDone || code == ExitInterrupted) {
            context.out
                << QStringLiteral("Модуль %1: %2\n").arg(moduleName(session.entry), result.message);
            return code;
        }
        return fail(context, code,
                    QStringLiteral("Модуль %1: %2").arg(moduleName(session.entry), result.message),
                    &session.entry);
    });
}

} // namespace korlctl
