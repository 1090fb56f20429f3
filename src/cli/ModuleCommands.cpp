// list, status, get and set.
#include "Commands.h"
#include "ExitCode.h"
#include "FieldValues.h"
#include "KorlctlCommands.h"
#include "PrintableText.h"
#include "Profile.h"
#include "StatusOutput.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <thread>

namespace {

int noExtraArguments(const CommandLine& cl, KorlctlContext& context) {
    if (cl.arguments.isEmpty())
        return ExitDone;
    return fail(context, ExitBadInput,
                QStringLiteral("лишний аргумент «%1»").arg(printable(cl.arguments.front())));
}

// Reads one status report; on failure prints why and returns the exit code.
int readStatus(ModuleSession& session, KorlctlContext& context, TStatusReport* report) {
    const LinkError error = session.link->exchange(CmdStatus, report);
    if (error == LinkError::None)
        return ExitDone;
    return fail(
        context, exitCodeOf(error),
        QStringLiteral("Модуль %1: %2").arg(moduleName(session.entry), linkErrorText(error)));
}

bool interrupted(const KorlctlContext& context) {
    return context.interrupted && context.interrupted->load();
}

int watch(const CommandLine& cl, KorlctlContext& context, ModuleSession& session) {
    // A request 'watchMs' after the end of the previous exchange, as the window polls; waits are
    // cut into short slices so that Ctrl+C ends them at once.
    while (!interrupted(context)) {
        TStatusReport report;
        const LinkError error = session.link->exchange(CmdStatus, &report);
        const QDateTime now = QDateTime::currentDateTime();
        if (error == LinkError::Gone)
            return fail(context, ExitNoAnswer,
                        QStringLiteral("Модуль %1: %2")
                            .arg(moduleName(session.entry), linkErrorText(error)));
        if (cl.json) {
            QJsonObject line = watchJson(now, report);
            if (error != LinkError::None)
                line = {{QStringLiteral("time"), line.value(QStringLiteral("time"))},
                        {QStringLiteral("error"), linkErrorText(error)}};
            context.out << QJsonDocument(line).toJson(QJsonDocument::Compact) << '\n';
        } else if (error != LinkError::None) {
            context.out << now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) << "  "
                        << linkErrorText(error) << '\n';
        } else {
            context.out << watchLine(now, report) << '\n';
        }
        context.out.flush();
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(*cl.watchMs);
        while (!interrupted(context) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                until - std::chrono::steady_clock::now(), std::chrono::milliseconds(20)));
    }
    return ExitDone;
}

} // namespace

int runList(const CommandLine& cl, KorlctlContext& context) {
    if (const int code = noExtraArguments(cl, context))
        return code;
    const std::vector<ModuleEntry> modules = attachedModules(context.backend);
    std::vector<bool> inUse;
    for (const ModuleEntry& m : modules) {
        ModuleLock::Status status;
        // Taken and let go at once: only to see whether someone else holds it.
        ModuleLock::tryAcquire(context.backend, m.info, &status);
        inUse.push_back(status == ModuleLock::Status::Held);
    }
    if (cl.json) {
        QJsonArray array;
        for (size_t i = 0; i < modules.size(); ++i) {
            QJsonObject o = moduleJson(modules[i]);
            o.insert(QStringLiteral("inUse"), bool(inUse[i]));
            array.append(o);
        }
        context.out << QJsonDocument(array).toJson(QJsonDocument::Indented);
    } else if (!modules.empty()) {
        const QStringList header = {QStringLiteral("№"),
                                    QStringLiteral("Серийный номер"),
                                    QStringLiteral("Производитель"),
                                    QStringLiteral("Изделие"),
                                    QStringLiteral("Путь"),
                                    QStringLiteral("Состояние")};
        std::vector<QStringList> rows = {header};
        for (size_t i = 0; i < modules.size(); ++i) {
            const HidDeviceInfo& info = modules[i].info;
            rows.push_back({QString::number(modules[i].number), printable(info.serialNumber),
                            printable(info.manufacturer), printable(info.product),
                            printable(QString::fromStdString(info.path)),
                            inUse[i] ? QStringLiteral("занят другой программой")
                                     : QStringLiteral("свободен")});
        }
        std::vector<int> widths(header.size(), 0);
        for (const QStringList& row : rows)
            for (int c = 0; c < row.size(); ++c)
                widths[size_t(c)] = std::max(widths[size_t(c)], int(row[c].size()));
        for (const QStringList& row : rows) {
            QString line;
            for (int c = 0; c < row.size(); ++c)
                line += c + 1 < row.size() ? row[c].leftJustified(widths[size_t(c)] + 2) : row[c];
            context.out << line << '\n';
        }
    }
    if (modules.empty())
        return fail(context, ExitNoModule, QStringLiteral("Ни один модуль не подключён"));
    return ExitDone;
}

int runStatus(const CommandLine& cl, KorlctlContext& context) {
    if (const int code = noExtraArguments(cl, context))
        return code;
    return withModule(cl, context, [&](ModuleSession& session) {
        if (cl.watchMs)
            return watch(cl, context, session);
        TStatusReport report;
        if (const int code = readStatus(session, context, &report))
            return code;
        if (cl.json)
            context.out
                << QJsonDocument(statusJson(session.entry, report)).toJson(QJsonDocument::Indented);
        else
            context.out << statusText(session.entry, report);
        return int(ExitDone);
    });
}

int runGet(const CommandLine& cl, KorlctlContext& context) {
    if (const int code = noExtraArguments(cl, context))
        return code;
    return withModule(cl, context, [&](ModuleSession& session) {
        TStatusReport report;
        if (const int code = readStatus(session, context, &report))
            return code;
        context.out << QString::fromUtf8(
            profileToJson(SettingsValues::fromStatus(report), cl.outputs));
        return int(ExitDone);
    });
}

int runSet(const CommandLine& cl, KorlctlContext& context) {
    if (cl.arguments.isEmpty())
        return fail(context, ExitBadInput,
                    QStringLiteral("укажите хотя бы одну настройку КЛЮЧ=ЗНАЧЕНИЕ"));
    // Every argument is checked before anything is sent.
    SettingsValues change;
    for (const QString& argument : cl.arguments) {
        const int eq = argument.indexOf(QLatin1Char('='));
        const QString key = argument.left(eq);
        const FieldInfo* info = nullptr;
        for (const FieldInfo& candidate : settingsFields())
            if (key == QLatin1String(candidate.setKey))
                info = &candidate;
        if (eq < 0 || !info)
            return fail(context, ExitBadInput,
                        QStringLiteral("«%1»: ожидается КЛЮЧ=ЗНАЧЕНИЕ с известным ключом "
                                       "(список: korlctl set --help)")
                            .arg(printable(argument)));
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
    return withModule(cl, context, [&](ModuleSession& session) {
        const ChangeResult result = applySettings(*session.link, change, context.readBack);
        return reportChange(cl, context, rowOf(session.entry, result));
    });
}
