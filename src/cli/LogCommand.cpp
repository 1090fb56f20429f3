// log: readings of one module into a file (or standard output) for hours, through gaps.
#include "ExitCode.h"
#include "KorlctlCommands.h"
#include "PrintableText.h"
#include "ReadingLog.h"

namespace korlctl {

// Checks the options that exclude or need one another, then fills the plan and the file settings.
// The reading loop itself is logToFiles(), which gets the chosen entry rather than an open
// session.
int runLog(const CommandLine& cl, KorlctlContext& context) {
    if (!cl.arguments.isEmpty())
        return fail(context, ExitBadInput,
                    QStringLiteral("лишний аргумент «%1»").arg(printable(cl.arguments.front())));
    auto both = [&](Option a, Option b) {
        return fail(
            context, ExitBadInput,
            QStringLiteral("ключи %1 и %2 вместе не задаются").arg(optionName(a), optionName(b)));
    };
    if (cl.csv && cl.jsonl)
        return both(Option::Csv, Option::Jsonl);
    // An empty value would otherwise turn into the same empty name that "-" gives below.
    if (cl.csv && cl.csv->isEmpty())
        return fail(context, ExitBadInput,
                    QStringLiteral("после %1 нужен файл (или -)").arg(optionName(Option::Csv)));
    if (cl.durationMs && cl.count)
        return both(Option::Duration, Option::Count);
    if (cl.rotateBytes && !cl.csv && !cl.jsonl)
        return fail(context, ExitBadInput,
                    QStringLiteral("ключ --rotate нужен только с --csv или --jsonl"));
    LogPlan plan;
    plan.format = cl.jsonl ? LogFormat::Jsonl : LogFormat::Csv;
    LogFiles files;
    files.file = cl.jsonl ? *cl.jsonl : cl.csv.value_or(QString());
    // "-" and the absence of both file options end as the same empty name, so logToFiles() has one
    // case to handle, not two.
    if (files.file == QLatin1String("-"))
        files.file.clear();
    files.rotateBytes = cl.rotateBytes;
    plan.interval = std::chrono::milliseconds(cl.intervalMs.value_or(DefaultWatchMs));
    plan.durationMs = cl.durationMs;
    plan.count = cl.count;
    ModuleEntry entry;
    // The module is looked up last, so a wrong command line is refused before the backend is asked
    // for its modules.
    try {
        entry = chooseModule(attachedModules(context.backend), cl.module ? &*cl.module : nullptr);
    } catch (const ModuleChoiceError& error) {
        return fail(context, error.error(), error.message());
    }
    // Used only when the context brings no clock of its own; it stays alive until logToFiles()
    // returns.
    SystemLogClock systemClock;
    return logToFiles(plan, files, entry, context,
                      context.logClock ? *context.logClock : systemClock);
}

} // namespace korlctl
