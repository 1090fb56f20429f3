#include "Korlctl.h"

#include "ExitCode.h"
#include "HelpText.h"
#include "KorlctlCommands.h"
#include "PrintableText.h"

#include <QJsonArray>
#include <QJsonDocument>

int fail(KorlctlContext& context, int code, const QString& message) {
    context.err << QStringLiteral("korlctl: ") << message << '\n';
    context.err.flush();
    return code;
}

int withModule(const CommandLine& cl, KorlctlContext& context,
               const std::function<int(ModuleSession&)>& work) {
    ModuleEntry entry;
    try {
        entry = chooseModule(attachedModules(context.backend), cl.module ? &*cl.module : nullptr);
    } catch (const ModuleChoiceError& error) {
        return fail(context, error.exitCode(), error.message());
    }
    ModuleSession session;
    QString message;
    const int code = openSession(entry, context, &session, &message);
    if (code != ExitDone)
        return fail(context, code, message);
    return work(session);
}

BatchRow rowOf(const ModuleEntry& entry, const ChangeResult& change) {
    BatchRow row;
    row.entry = entry;
    row.mismatches = change.mismatches;
    if (change.error == LinkError::Gone)
        row.result = BatchResult::Unplugged;
    else if (change.error != LinkError::None)
        row.result = BatchResult::NoAnswer;
    else if (!change.mismatches.empty())
        row.result = BatchResult::Different;
    if (change.error != LinkError::None)
        row.message = linkErrorText(change.error);
    return row;
}

int reportChange(const CommandLine& cl, KorlctlContext& context, const BatchRow& row) {
    if (cl.json) {
        BatchRecord record;
        record.rows.push_back(row);
        QJsonObject o =
            batchJson(record).value(QStringLiteral("modules")).toArray().at(0).toObject();
        context.out << QJsonDocument(o).toJson(QJsonDocument::Indented);
    } else {
        switch (row.result) {
        case BatchResult::Verified:
            context.out << QStringLiteral("Модуль %1: изменения проверены чтением\n")
                               .arg(moduleName(row.entry));
            break;
        case BatchResult::Different:
            context.out << QStringLiteral("Модуль %1: прочитано не то, что отправлено:\n")
                               .arg(moduleName(row.entry));
            for (const Mismatch& m : row.mismatches)
                context.out << QStringLiteral("  %1: отправлено %2, прочитано %3\n")
                                   .arg(m.field, m.sent, m.read);
            break;
        default:
            break;
        }
    }
    context.out.flush();
    if (row.result != BatchResult::Verified && row.result != BatchResult::Different)
        fail(context, exitCodeOf(row.result),
             QStringLiteral("Модуль %1: %2").arg(moduleName(row.entry), row.message));
    return exitCodeOf(row.result);
}

int runKorlctl(const QStringList& args, KorlctlContext& context) {
    CommandLine cl;
    try {
        cl = parseCommandLine(args);
    } catch (const CommandLineError& error) {
        return fail(context, ExitBadInput,
                    error.message() + QStringLiteral(" (справка: korlctl --help)"));
    }
    const QString command = cl.words.join(QLatin1Char(' '));
    if (cl.version) {
        context.out << QStringLiteral("korlctl %1\n").arg(QLatin1String(KORL_VERSION));
        return ExitDone;
    }
    if (cl.help || command.isEmpty()) {
        const QString text = helpText(command);
        if (text.isEmpty())
            return fail(context, ExitBadInput,
                        QStringLiteral("неизвестная команда «%1» (справка: korlctl --help)")
                            .arg(printable(command)));
        context.out << text;
        return cl.help ? ExitDone : ExitBadInput;
    }
    int code = -1;
    if (command == QLatin1String("list"))
        code = runList(cl, context);
    else if (command == QLatin1String("status"))
        code = runStatus(cl, context);
    else if (command == QLatin1String("get"))
        code = runGet(cl, context);
    else if (command == QLatin1String("set"))
        code = runSet(cl, context);
    else if (cl.words.front() == QLatin1String("profile"))
        code = runProfile(cl, context);
    else if (cl.words.front() == QLatin1String("calibrate"))
        code = runCalibrate(cl, context);
    else
        code = fail(context, ExitBadInput,
                    QStringLiteral("неизвестная команда «%1» (справка: korlctl --help)")
                        .arg(printable(command)));
    context.out.flush();
    context.err.flush();
    return code;
}
