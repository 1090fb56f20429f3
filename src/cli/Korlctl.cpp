#include "Korlctl.h"

#include "CommandTable.h"
#include "ExitCode.h"
#include "HelpText.h"
#include "KorlctlCommands.h"
#include "PrintableText.h"
#include "ShellCompletion.h"
#include "Suggestion.h"

namespace korlctl {

namespace {

// Known before parsing, so that a command line refused as a whole is refused in JSON too.
bool asksForJson(const QStringList& args) {
    for (const QString& arg : args) {
        // After "--" the words are arguments, so a "--json" there does not switch the output.
        if (arg == QLatin1String("--"))
            return false;
        if (arg == QLatin1String("--json"))
            return true;
    }
    return false;
}

const QString SeeHelp = QStringLiteral(" (справка: korlctl --help)");

QString unknownCommand(const QStringList& words) {
    QStringList known;
    for (const CommandEntry& entry : commandTable())
        if (entry.words.size() > 1 && entry.words.front() == words.front())
            known << entry.words.join(QLatin1Char(' '));
    if (words.size() == 1 && !known.isEmpty())
        return QStringLiteral("ожидается %1").arg(known.join(QStringLiteral(", ")));
    // A slip in the last word: among the group's subcommands, or among the commands.
    QStringList near;
    if (words.size() > 1) {
        QStringList subcommands;
        for (const QString& command : known)
            subcommands << command.section(QLatin1Char(' '), 1);
        for (const QString& word : closeWords(words.at(1), subcommands))
            near << words.front() + QLatin1Char(' ') + word;
    } else {
        QStringList top;
        for (const CommandEntry& entry : commandTable())
            if (!top.contains(entry.words.front()))
                top << entry.words.front();
        near = closeWords(words.front(), top);
    }
    return QStringLiteral("неизвестная команда «%1»").arg(printable(words.join(QLatin1Char(' ')))) +
           didYouMean(near);
}

} // namespace

int runHelp(const CommandLine& cl, KorlctlContext& context) {
    const QString text = helpText(cl.arguments);
    if (text.isEmpty())
        return fail(context, ExitBadInput, unknownCommand(cl.arguments) + SeeHelp);
    context.out << text;
    return ExitDone;
}

int runKorlctl(const QStringList& args, KorlctlContext& context) {
    // Asked by the build and by the completion script, not by people: kept out of the help.
    if (args.size() == 2 && args[0] == QLatin1String("--completion") &&
        args[1] == QLatin1String("bash")) {
        context.out << bashCompletion();
        return ExitDone;
    }
    if (args == QStringList{QLatin1String(CompleteModulesArgument)}) {
        context.out << moduleCompletions(context.backend);
        return ExitDone;
    }
    context.json = asksForJson(args);
    CommandLine cl;
    try {
        cl = parseCommandLine(args);
    } catch (const CommandLineError& error) {
        return fail(context, ExitBadInput, error.message() + SeeHelp);
    }
    if (cl.version) {
        context.out << QStringLiteral("korlctl %1\n").arg(QLatin1String(KORL_VERSION));
        return ExitDone;
    }
    // Help asked for goes to standard output with 0; help after a mistake is an error, where
    // errors go, so that it never passes for a command's output.
    if (cl.help) {
        const QString text = helpText(cl.words);
        if (text.isEmpty())
            return fail(context, ExitBadInput, unknownCommand(cl.words) + SeeHelp);
        context.out << text;
        return ExitDone;
    }
    if (cl.words.isEmpty()) {
        if (context.json)
            return fail(context, ExitBadInput, QStringLiteral("не указана команда") + SeeHelp);
        context.err << helpText({});
        context.err.flush();
        return ExitBadInput;
    }
    const CommandEntry* entry = findCommand(cl.words);
    if (!entry)
        return fail(context, ExitBadInput, unknownCommand(cl.words) + SeeHelp);
    try {
        checkOptions(*entry, cl);
    } catch (const CommandLineError& error) {
        return fail(context, ExitBadInput, error.message() + SeeHelp);
    }
    // Every exchange of the run waits this long for the module's answer.
    if (cl.timeoutMs)
        context.link.answerLimit = std::chrono::milliseconds(*cl.timeoutMs);
    int code = entry->run(cl, context);
    // A command that runs to its end whatever comes (a change is never left half-sent or
    // unrecorded) was still asked to stop: 0 would tell a script that nobody did.
    if (code == ExitDone && context.wasInterrupted())
        code = ExitInterrupted;
    context.out.flush();
    context.err.flush();
    return code;
}

} // namespace korlctl
