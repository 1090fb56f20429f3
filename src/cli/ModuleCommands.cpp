// list, status, get and set.
#include "AccessReport.h"
#include "Commands.h"
#include "ConsoleMain.h"
#include "DeviceHolders.h"
#include "ExitCode.h"
#include "FieldValues.h"
#include "JsonOutput.h"
#include "KorlctlCommands.h"
#include "PrintableText.h"
#include "Profile.h"
#include "StatusOutput.h"
#include "Suggestion.h"
#include "TextTable.h"
#include "UnitChange.h"

#include <QDateTime>

namespace korlctl {

namespace {

// Callers test the result as a condition and go on when it is false, so ExitDone has to stay zero.
// Only the first extra argument is named.
int noExtraArguments(const CommandLine& cl, KorlctlContext& context) {
    if (cl.arguments.isEmpty())
        return ExitDone;
    return fail(context, ExitBadInput,
                QStringLiteral("лишний аргумент «%1»").arg(printable(cl.arguments.front())));
}

// Slices of a watched module's answer wait: Ctrl+C is seen within one of them.
constexpr std::chrono::milliseconds WatchSlice{100};

// The session's link was opened with the short slice as its limit, so the full wait comes
// separately in `answerLimit`. The exit code tells how the watch ended: ExitNoAnswer for an
// unplugged module, ExitOutputFailed for a lost output, ExitDone for a reached --count,
// ExitInterrupted for Ctrl+C. With --count 3 and the readings good, missed, good, good, it ends
// after the fourth request.
int watch(const CommandLine& cl, KorlctlContext& context, ModuleSession& session,
          std::chrono::milliseconds answerLimit) {
    // A request 'watchMs' after the end of the previous exchange, as the window polls. Only
    // Ctrl+C, an unplug, output that fails or --count answers end it.
    qint64 answers = 0;
    while (!context.wasInterrupted()) {
        TStatusReport report;
        const LinkError error = interruptibleStatus(*session.link, context, answerLimit, &report);
        // Checked before the result is looked at: an exchange cut short by Ctrl+C must not be
        // printed as a missed answer.
        if (context.wasInterrupted())
            break;
        const QDateTime now = QDateTime::currentDateTime();
        // Gone is the one link error that ends the loop. Any other is printed as a line of its
        // own, and the next request follows after the usual pause.
        if (error == LinkError::Gone)
            return fail(context, ExitNoAnswer,
                        QStringLiteral("Модуль %1: %2")
                            .arg(moduleName(session.entry), linkErrorText(error)),
                        &session.entry);
        if (cl.json) {
            // Built on an error too, but then only its "time" is kept: `report` holds no answer in
            // that case, and its default values must not pass for readings.
            QJsonObject line = watchJson(session.entry, now, report);
            if (error != LinkError::None)
                line = withModuleKeys(session.entry,
                                      {{QStringLiteral("time"), line.value(QStringLiteral("time"))},
                                       {QStringLiteral("error"), opErrorId(opErrorOf(error))},
                                       {QStringLiteral("message"), linkErrorText(error)}});
            writeJson(context.out, line, true);
        } else if (error != LinkError::None) {
            context.out << now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) << "  "
                        << linkErrorText(error) << '\n';
        } else {
            context.out << watchLine(now, report) << '\n';
        }
        // Flushed on each pass, so that a reader at the other end of a pipe gets the line at once
        // and a failed write shows in the check that follows, not many readings later.
        context.out.flush();
        if (outputFailed(context.out))
            return int(ExitOutputFailed); // consoleMain says why
        // Answers count, as log's readings do; a missed one is no reading.
        if (error == LinkError::None && cl.count && ++answers >= *cl.count)
            return int(ExitDone);
        // `watchMs` is read without a check: runStatus() calls watch() only when it is set. An
        // interrupt during the pause is caught by the loop's condition.
        pauseUnlessInterrupted(context, std::chrono::milliseconds(*cl.watchMs));
    }
    // Stopped, not failed, also before the first answer: as log.
    return int(ExitInterrupted);
}

} // namespace

// Compares the key exactly, case included, and returns null for an unknown one. The pointer leads
// into what settingsFields() returns, so that table has to outlive the call.
const FieldInfo* fieldBySetKey(const QString& key) {
    for (const FieldInfo& info : settingsFields())
        if (key == QLatin1String(info.setKey))
            return &info;
    return nullptr;
}

// Succeeds as soon as one module is attached, even if it is in use or cannot be opened: those are
// states to show, not failures of the listing. Only an empty list ends with ExitNoModule.
int runList(const CommandLine& cl, KorlctlContext& context) {
    if (const int code = noExtraArguments(cl, context))
        return code;
    const std::vector<ModuleEntry> modules = attachedModules(context.backend);
    // A module whose node this user may not open is the usual first-day failure: say so here,
    // not only in doctor.
    const AccessDiagnosis access = diagnoseModules(context, modules);
    // Has two uses: with no modules it replaces the general message as the error text, and under
    // the table it is a remark on standard error. The JSON list carries the access verdicts
    // instead.
    const QString note = cannotOpenNote(access);
    if (modules.empty()) {
        // A script reads an empty list as one; the code and the error still say why.
        if (cl.json)
            writeJson(context.out, QJsonArray(), true); // "[]"
        return fail(context, ExitNoModule, note.isEmpty() ? noModulesMessage() : note.trimmed());
    }
    // `inUse` and `holders` run parallel to `modules`: the same index means the same module in all
    // three, so each pass below must add one element to both.
    std::vector<bool> inUse;
    // Who holds a module in use, where the system can tell.
    std::vector<std::vector<DeviceHolder>> holders;
    for (const ModuleEntry& m : modules) {
        inUse.push_back(heldByAnother(m, context));
        // Holders are searched for only when the lock is taken. An empty result for such a module
        // is normal and leads to the general wording in the table.
        holders.push_back(inUse.back()
                              ? findDeviceHolders(QString::fromStdString(m.info.path),
                                                  context.accessRoot + QStringLiteral("/proc"))
                              : std::vector<DeviceHolder>{});
    }
    if (cl.json) {
        // The verdicts come as a JSON array of their own and are joined to the modules by path
        // below, not by position.
        const QJsonArray verdicts =
            accessJson(access, modules).value(QStringLiteral("modules")).toArray();
        QJsonArray array;
        for (size_t i = 0; i < modules.size(); ++i) {
            QJsonObject o = moduleJson(modules[i]);
            // An element of vector<bool> is a proxy object, which does not convert to a JSON value
            // by itself; hence the cast.
            o.insert(QStringLiteral("inUse"), bool(inUse[i]));
            QJsonArray heldBy;
            for (const DeviceHolder& h : holders[i])
                heldBy.append(QJsonObject{{QStringLiteral("pid"), h.pid},
                                          {QStringLiteral("program"), printable(h.program)},
                                          {QStringLiteral("user"), printable(h.user)}});
            o.insert(QStringLiteral("heldBy"), heldBy);
            // A module without a verdict for its path gets no "access" key from this loop.
            for (const QJsonValue& v : verdicts)
                if (v[QStringLiteral("path")] == o.value(QStringLiteral("path")))
                    o.insert(QStringLiteral("access"), v[QStringLiteral("verdict")]);
            array.append(o);
        }
        writeJson(context.out, array);
        return ExitDone;
    }
    std::vector<QStringList> rows = {{QStringLiteral("№"), QStringLiteral("Серийный номер"),
                                      QStringLiteral("Производитель"), QStringLiteral("Изделие"),
                                      QStringLiteral("Путь"), QStringLiteral("Состояние")}};
    for (size_t i = 0; i < modules.size(); ++i) {
        const HidDeviceInfo& info = modules[i].info;
        // The strings a device reports about itself, and its path, pass through printable() before
        // they reach the terminal. The last column has three wordings: free, held by an unknown
        // program, held by the named ones.
        rows.push_back(
            {QString::number(modules[i].number), printable(info.serialNumber),
             printable(info.manufacturer), printable(info.product),
             printable(QString::fromStdString(info.path)),
             !inUse[i] ? QStringLiteral("свободен")
             : holders[i].empty()
                 ? QStringLiteral("занят другой программой")
                 : QStringLiteral("занят другой программой: %1").arg(holdersText(holders[i]))});
    }
    context.out << textTable(rows);
    // Goes to standard error, so that a redirected table holds nothing but its rows.
    context.err << note;
    return ExitDone;
}

int runStatus(const CommandLine& cl, KorlctlContext& context) {
    if (const int code = noExtraArguments(cl, context))
        return code;
    // Without --watch there is a single reading, so --count would have nothing to limit.
    if (cl.count && !cl.watchMs)
        return fail(context, ExitBadInput,
                    QStringLiteral("ключ %1 нужен только с %2")
                        .arg(optionName(Option::Count), optionName(Option::Watch)));
    // Watching changes the link settings, so it works on a copy of the context and the caller's
    // limit stays as it was.
    if (cl.watchMs) {
        // The watched link waits for answers in slices; the whole limit stays the same.
        KorlctlContext watching = context;
        const std::chrono::milliseconds answerLimit = context.link.answerLimit;
        // A limit of 2000 ms gives slices of 100 ms; a limit of 50 ms is already shorter than a
        // slice and is kept.
        watching.link.answerLimit = std::min(answerLimit, WatchSlice);
        return withModule(cl, watching, [&](ModuleSession& session) {
            return watch(cl, watching, session, answerLimit);
        });
    }
    return withModule(cl, context, [&](ModuleSession& session) {
        TStatusReport report;
        if (const int code = readStatus(session, context, &report))
            return code;
        if (cl.json)
            writeJson(context.out, statusJson(session.entry, report));
        else
            context.out << statusText(session.entry, report);
        return int(ExitDone);
    });
}

// Prints the module's settings as the same profile text that `profile save -` writes, since both
// end in profileToJson() with the same `outputs`.
int runGet(const CommandLine& cl, KorlctlContext& context) {
    if (const int code = noExtraArguments(cl, context))
        return code;
    return withModule(cl, context, [&](ModuleSession& session) {
        TStatusReport report;
        if (const int code = readStatus(session, context, &report))
            return code;
        const SettingsValues values = SettingsValues::fromStatus(report);
        // Checked before the first byte is printed, so a refusal leaves standard output empty
        // instead of holding a profile that could not be read back.
        if (const QString outside = valuesOutsideProfile(values); !outside.isEmpty())
            return fail(context, ExitBadInput,
                        QStringLiteral("Модуль %1: значения модуля профиль не примет: %2")
                            .arg(moduleName(session.entry), outside));
        context.out << QString::fromUtf8(profileToJson(values, cl.outputs));
        return int(ExitDone);
    });
}

// Collects all the arguments into one `change`, opens the ledger, and only then takes the module.
// One bad argument therefore refuses the whole command, and the good ones before it have no
// effect.
int runSet(const CommandLine& cl, KorlctlContext& context) {
    if (cl.arguments.isEmpty())
        return fail(context, ExitBadInput,
                    QStringLiteral("укажите хотя бы одну настройку КЛЮЧ=ЗНАЧЕНИЕ"));
    // Every argument is checked before anything is sent.
    SettingsValues change;
    for (const QString& argument : cl.arguments) {
        // Splits at the first "=", so a value may itself contain one. Without any, `eq` is -1 and
        // left(-1) gives the whole argument, which lets the check below recognise a known key that
        // lacks its value.
        const int eq = argument.indexOf(QLatin1Char('='));
        const QString key = argument.left(eq);
        const FieldInfo* info = eq < 0 ? nullptr : fieldBySetKey(key);
        if (!info) {
            // A known key without its value is no slip of the key.
            QStringList keys;
            if (eq >= 0 || !fieldBySetKey(key))
                for (const FieldInfo& field : settingsFields())
                    keys << QLatin1String(field.setKey);
            return fail(context, ExitBadInput,
                        QStringLiteral("«%1»: ожидается КЛЮЧ=ЗНАЧЕНИЕ с известным ключом "
                                       "(список: korlctl set --help)%2")
                            .arg(printable(argument), didYouMean(closeWords(key, keys))));
        }
        // A repeated setting is refused rather than letting the last one win. The key can be shown
        // as it is, because by now it equals one from the table.
        if (change.has(info->field))
            return fail(context, ExitBadInput,
                        QStringLiteral("настройка «%1» задана дважды").arg(key));
        try {
            change.set(info->field, fieldFromText(info->field, argument.mid(eq + 1)));
        } catch (const FieldValueError& error) {
            return fail(context, ExitBadInput,
                        QStringLiteral("настройка «%1»: %2").arg(key, printable(error.reason())));
        }
    }
    // Opened before the module is taken, so a ledger that cannot be opened stops the command with
    // no lock held. It is declared out here to outlast the session that writes to it.
    std::unique_ptr<LedgerRecorder> ledger;
    if (const int code = openLedger(cl, context, &ledger))
        return code;
    const LedgerStamp stamp = ledgerStampOf(cl, QStringLiteral("set"));
    return withModule(cl, context, [&](ModuleSession& session) {
        const UnitChange done = changeUnit(*session.link, session.entry, change, context.readBack,
                                           nullptr, *ledger, stamp);
        // Kept apart from the other results because the user must learn that the module is
        // unchanged; reportRecorded() deals with the rest.
        if (done.report.error == OpError::LedgerUnavailable)
            return fail(context, OpError::LedgerUnavailable,
                        QStringLiteral("%1; ничего не отправлено").arg(printable(done.ledgerError)),
                        &session.entry);
        return reportRecorded(context, done.report, done.recorded, done.ledgerError);
    });
}

} // namespace korlctl
