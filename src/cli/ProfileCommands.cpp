// profile save, diff and apply (one module or every attached one, in parallel).
#include "Commands.h"
#include "ExitCode.h"
#include "JsonOutput.h"
#include "KorlctlCommands.h"
#include "PrintableText.h"
#include "Profile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <thread>

namespace korlctl {

namespace {

int save(const CommandLine& cl, KorlctlContext& context, const QString& file) {
    return withModule(cl, context, [&](ModuleSession& session) {
        TStatusReport report;
        if (const int code = readStatus(session, context, &report))
            return code;
        try {
            writeProfileFile(file, SettingsValues::fromStatus(report), cl.outputs);
        } catch (const ProfileError& error) {
            return fail(context, ExitBadInput, error.message());
        }
        if (!cl.json)
            context.out << QStringLiteral("Настройки модуля %1 записаны в профиль «%2»\n")
                               .arg(moduleName(session.entry), file);
        return int(ExitDone);
    });
}

int diff(const CommandLine& cl, KorlctlContext& context, const SettingsValues& profile) {
    return withModule(cl, context, [&](ModuleSession& session) {
        TStatusReport report;
        if (const int code = readStatus(session, context, &report))
            return code;
        const auto found = differences(profile, SettingsValues::fromStatus(report));
        if (cl.json) {
            writeJson(context.out,
                      withModuleKeys(
                          session.entry,
                          {{QStringLiteral("result"),
                            found.empty() ? QStringLiteral("same") : QStringLiteral("different")},
                           {QStringLiteral("differences"), differencesJson(found)}}));
        } else if (found.empty()) {
            context.out << QStringLiteral("Модуль %1 совпадает с профилем\n")
                               .arg(moduleName(session.entry));
        } else {
            context.out << QStringLiteral("Модуль %1 отличается от профиля:\n")
                               .arg(moduleName(session.entry));
            for (const FieldDifference& d : found)
                context.out << QStringLiteral("  %1: в профиле %2, в модуле %3\n")
                                   .arg(fieldPath(d.field), valueText(d.field, d.wanted),
                                        valueText(d.field, *d.actual));
        }
        return found.empty() ? int(ExitDone) : int(ExitDifferent);
    });
}

int apply(const CommandLine& cl, KorlctlContext& context, const QString& file,
          const SettingsValues& profile) {
    if (cl.all && cl.module)
        return fail(context, ExitBadInput, QStringLiteral("-m и --all вместе не применяются"));
    // The record must be writable before anything is sent.
    ReportFormat format = ReportFormat::Csv;
    std::unique_ptr<QSaveFile> report;
    if (cl.report) {
        if (!reportFormatOf(*cl.report, &format))
            return fail(context, ExitBadInput,
                        QStringLiteral("отчёт «%1»: расширение должно быть .csv или .json")
                            .arg(*cl.report));
        report = std::make_unique<QSaveFile>(*cl.report);
        if (!report->open(QIODevice::WriteOnly))
            return fail(context, ExitBadInput,
                        QStringLiteral("отчёт «%1»: %2").arg(*cl.report, report->errorString()));
    }

    std::vector<ModuleEntry> chosen;
    try {
        const std::vector<ModuleEntry> attached = attachedModules(context.backend);
        if (cl.all && attached.empty())
            throw ModuleChoiceError(ExitNoModule, noModulesMessage());
        if (cl.all)
            chosen = attached;
        else
            chosen.push_back(chooseModule(attached, cl.module ? &*cl.module : nullptr));
    } catch (const ModuleChoiceError& error) {
        return fail(context, error.exitCode(), error.message());
    }

    BatchRecord record;
    record.time = QDateTime::currentDateTime();
    record.profile = QFileInfo(file).fileName();
    record.rows.resize(chosen.size());
    // Locks and handles are taken here, on the main thread, where the backend may open devices.
    std::vector<ModuleSession> sessions(chosen.size());
    for (size_t i = 0; i < chosen.size(); ++i) {
        BatchRow& row = record.rows[i];
        row.entry = chosen[i];
        const int code = openSession(chosen[i], context, &sessions[i], &row.message);
        if (code == ExitInUse)
            row.result = BatchResult::InUse;
        else if (code != ExitDone)
            row.result = BatchResult::CannotOpen;
    }
    // One thread per module. Each owns its session's link for its whole run and writes only its
    // own row; the rows are read after every thread has been joined.
    std::vector<std::thread> workers;
    for (size_t i = 0; i < chosen.size(); ++i) {
        if (!sessions[i].link)
            continue;
        workers.emplace_back([&, i] {
            const ChangeResult result = applySettings(*sessions[i].link, profile, context.readBack);
            record.rows[i] = rowOf(chosen[i], result);
        });
    }
    for (std::thread& worker : workers)
        worker.join();

    if (cl.json)
        writeJson(context.out, batchJson(record));
    else
        printBatch(record, context.out);
    context.out.flush();
    if (report) {
        report->write(format == ReportFormat::Csv ? batchCsv(record)
                                                  : QJsonDocument(batchJson(record)).toJson());
        if (!report->commit())
            return fail(context, ExitBadInput,
                        QStringLiteral("отчёт «%1»: %2").arg(*cl.report, report->errorString()));
    }
    return exitCodeOf(record);
}

} // namespace

int runProfile(const CommandLine& cl, KorlctlContext& context) {
    const QString action = cl.words.value(1);
    if (action != QLatin1String("save") && action != QLatin1String("diff") &&
        action != QLatin1String("apply"))
        return fail(context, ExitBadInput,
                    QStringLiteral("ожидается profile save, profile diff или profile apply"));
    if (cl.arguments.size() != 1)
        return fail(context, ExitBadInput,
                    QStringLiteral("profile %1: укажите один файл профиля").arg(action));
    const QString file = cl.arguments.front();
    if (action == QLatin1String("save"))
        return save(cl, context, file);
    // The whole file is checked before any module is touched.
    SettingsValues profile;
    try {
        profile = readProfileFile(file);
    } catch (const ProfileError& error) {
        return fail(context, ExitBadInput, error.message());
    }
    return action == QLatin1String("diff") ? diff(cl, context, profile)
                                           : apply(cl, context, file, profile);
}

} // namespace korlctl
