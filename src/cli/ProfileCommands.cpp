// profile save, diff and apply (one module or every attached one, in parallel).
#include "Batch.h"
#include "Commands.h"
#include "ExitCode.h"
#include "FieldValues.h"
#include "JsonOutput.h"
#include "KorlctlCommands.h"
#include "OutputFiles.h"
#include "PrintableText.h"
#include "Profile.h"
#include "UnitValuesOption.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <optional>

namespace korlctl {

namespace {

// Only the exact text counts: "./-" is an ordinary file name here.
bool isStandardStream(const QString& file) {
    return file == QLatin1String("-");
}

// Reads one module and writes its settings as a profile, to a file or to standard output. Both
// ways end with ExitBadInput when the profile cannot be written.
int save(const CommandLine& cl, KorlctlContext& context, const QString& file) {
    return withModule(cl, context, [&](ModuleSession& session) {
        TStatusReport report;
        if (const int code = readStatus(session, context, &report))
            return code;
        const SettingsValues values = SettingsValues::fromStatus(report);
        // Standard output goes through the command's own stream, whose every write is checked
        // at the end; the profile is then all it carries.
        if (isStandardStream(file)) {
            // This branch does not go through writeProfileFile(), so it checks the values itself,
            // and does so before the first byte goes out.
            const QString outside = valuesOutsideProfile(values);
            if (!outside.isEmpty())
                return fail(context, ExitBadInput,
                            QStringLiteral("Модуль %1: значения модуля профиль не примет: %2")
                                .arg(moduleName(session.entry), outside));
            context.out << QString::fromUtf8(profileToJson(values, cl.outputs));
            return int(ExitDone);
        }
        try {
            writeProfileFile(file, values, cl.outputs);
        } catch (const ProfileError& error) {
            return fail(context, ExitBadInput, error.message());
        }
        // The confirmation is for people; with --json a successful save to a file prints nothing.
        if (!cl.json)
            context.out << QStringLiteral("Настройки модуля %1 записаны в профиль «%2»\n")
                               .arg(moduleName(session.entry), printable(file));
        return int(ExitDone);
    });
}

// Compares only and sends no settings. The exit code carries the answer in both output forms,
// ExitDone for a match and ExitDifferent otherwise, so a script need not read the text.
int diff(const CommandLine& cl, KorlctlContext& context, const SettingsValues& profile) {
    return withModule(cl, context, [&](ModuleSession& session) {
        TStatusReport report;
        if (const int code = readStatus(session, context, &report))
            return code;
        // The profile comes first, as the wanted side, and the module second, as the actual one.
        // The text branch below dereferences `d.actual`, so a listed difference has to carry the
        // module's value.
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

// The same file, also through links, whether or not it exists yet.
bool sameFile(const QString& a, const QString& b) {
    // canonicalFilePath() follows links but is empty for a file that does not exist, as a new
    // report does not. Without the fallback to the absolute path, two different missing files
    // would both give an empty string and count as the same.
    const auto path = [](const QString& name) {
        const QFileInfo info(name);
        const QString canonical = info.canonicalFilePath();
        return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
    };
    return path(a) == path(b);
}

// Opens the record before anything is sent: a record that cannot be kept stops the batch.
int openRecord(const CommandLine& cl, KorlctlContext& context, const QString& profileFile,
               bool unitValues, RecordFile* record, ReportFormat* format) {
    // To be called only with --report given. The name is judged first, by extension and against
    // the profile, and the file is opened last, so a refused name leaves the file untouched.
    const QString& path = *cl.report;
    const QString shown = printable(path);
    if (!reportFormatOf(path, format)) {
        // Refused like any other extension; the separate branch only explains why and points to
        // .jsonl. The suffix is put in lower case, so ".JSON" gets this message too.
        if (QFileInfo(path).suffix().toLower() == QLatin1String("json"))
            return fail(context, ExitBadInput,
                        QStringLiteral("отчёт «%1»: документ .json целиком не дописывается; для "
                                       "записи партий укажите файл .jsonl (строка JSON на партию)")
                            .arg(shown));
        return fail(
            context, ExitBadInput,
            QStringLiteral("отчёт «%1»: расширение должно быть .csv или .jsonl").arg(shown));
    }
    // A profile from standard input has no file to clash with, and "-" must not be compared as if
    // it were a file name.
    if (!isStandardStream(profileFile) && sameFile(path, profileFile))
        return fail(context, ExitBadInput,
                    QStringLiteral("отчёт «%1» — это сам файл профиля").arg(shown));
    QString error;
    // Only CSV has a header. Its columns depend on `unitValues`, so writeRecord() must later get
    // the same flag or the rows would not fit under it.
    if (!record->open(
            path, *format == ReportFormat::Csv ? batchCsvHeader(unitValues) : QByteArray(), &error))
        return fail(context, ExitBadInput, QStringLiteral("отчёт: %1").arg(error));
    return ExitDone;
}

// Appends the batch to the record. On failure the message names every module already changed,
// since those are now set up without a record of it.
int writeRecord(KorlctlContext& context, RecordFile& file, ReportFormat format,
                const BatchRecord& record, bool unitValues) {
    QString error;
    const QByteArray bytes =
        format == ReportFormat::Csv ? batchCsvRows(record, unitValues) : batchJsonLine(record);
    // Both steps have to succeed, since a write error may show only when the file is closed.
    // `error` then holds the reason from the step that failed.
    if (file.append(bytes, &error) && file.close(&error))
        return ExitDone;
    QStringList changed;
    for (const UnitReport& row : record.rows)
        if (row.changed)
            changed << moduleName(row.entry);
    // arg() with several arguments fills all the places at once, so a "%2" inside the error text
    // is not taken for a place to fill.
    return fail(context, ExitNotRecorded,
                QStringLiteral("отчёт не записан: %1; %2")
                    .arg(error, changed.isEmpty() ? QStringLiteral("ни один модуль не изменён")
                                                  : QStringLiteral("уже изменены модули: %1")
                                                        .arg(changed.join(QStringLiteral(", ")))));
}

// Runs in a fixed order: options, unit values, record file, ledger and choice of modules come
// first, as each can still refuse while no module has been changed. Then the batch runs, and the
// record, the summary and the exit code follow.
int apply(const CommandLine& cl, KorlctlContext& context, const QString& file,
          const QByteArray& profileBytes, const SettingsValues& profile) {
    if (cl.all && cl.module)
        return fail(context, ExitBadInput, QStringLiteral("-m и --all вместе не применяются"));
    std::shared_ptr<UnitValues> units;
    // `units` may stay null; from here on bool(units) decides whether the record has the columns
    // for unit values.
    if (const int code = unitValuesOf(cl, context, &units))
        return code;
    ReportFormat format = ReportFormat::Csv;
    RecordFile report;
    if (cl.report)
        if (const int code = openRecord(cl, context, file, bool(units), &report, &format))
            return code;
    std::unique_ptr<LedgerRecorder> ledger;
    if (const int code = openLedger(cl, context, &ledger))
        return code;
    LedgerStamp stamp = ledgerStampOf(cl, QStringLiteral("profile apply"));
    // The stamp is made from the bytes that were parsed, not from a second reading of the file,
    // which might have changed by then.
    stampProfile(&stamp, file, profileBytes);

    std::vector<ModuleEntry> chosen;
    try {
        // The empty --all list throws the same error chooseModule() does, so one handler below
        // covers every failed choice. A null name asks chooseModule() for the only attached
        // module.
        const std::vector<ModuleEntry> attached = attachedModules(context.backend);
        if (cl.all && attached.empty())
            throw ModuleChoiceError(OpError::NoModule, noModulesMessage());
        if (cl.all)
            chosen = attached;
        else
            chosen.push_back(chooseModule(attached, cl.module ? &*cl.module : nullptr));
    } catch (const ModuleChoiceError& error) {
        return fail(context, error.error(), error.message());
    }

    BatchRecord record;
    record.time = QDateTime::currentDateTime();
    // Printed in the header, the record and --json: a file's name is data.
    record.profile =
        isStandardStream(file) ? QStringLiteral("-") : printable(QFileInfo(file).fileName());
    // The rows get their modules before any work is done, because the columns and the header are
    // made from the record before there is a result. The batch's own reports replace these rows
    // afterwards.
    record.rows.resize(chosen.size());
    for (size_t i = 0; i < chosen.size(); ++i)
        record.rows[i].entry = chosen[i];
    const BatchColumns columns = batchColumns(record, units.get());
    if (!cl.json) {
        // Flushed at once, so that the table's head is visible while the first modules are still
        // being worked on.
        printBatchHeader(record, columns, context.out);
        context.out.flush();
    }

    // Each row is printed as soon as its module is done and its ledger row written.
    BatchPlan plan;
    plan.profile = profile;
    plan.units = units;
    plan.stamp = stamp;
    // The callback writes to the shared stream and takes no lock, so it relies on being called for
    // one module at a time. It leaves the index unused: rows appear in the order the modules
    // finish.
    const BatchOutcome outcome =
        applyToModules(context, chosen, plan, *ledger, [&](size_t, const UnitReport& report) {
            if (!cl.json) {
                printBatchRow(report, columns, context.out);
                context.out.flush();
            }
        });
    record.rows = outcome.reports;

    // The record first: it is what production keeps, and standard output may be gone.
    int recordCode = ExitDone;
    // Not open means that no --report was given, and `recordCode` stays ExitDone.
    if (report.isOpen())
        recordCode = writeRecord(context, report, format, record, bool(units));
    // JSON is one document, written when all is known; in text form the rows are already out and
    // only the summary is left.
    if (cl.json)
        writeJson(context.out, batchJson(record));
    else
        printBatchSummary(record, context.out);
    context.out.flush();
    const int code = exitCodeOf(record);
    // Prints the message but does not return, because a ledger or record failure found in the same
    // run decides the exit code. The order is ledger, then record, then the batch's own result: an
    // interrupted batch whose record also failed prints both messages and ends with the record's
    // code.
    if (code == ExitInterrupted)
        fail(context, code, QStringLiteral("прервано: дальнейшие команды модулям не отправлены"));
    // With no unit changed, nothing is missing from the ledger but the ledger itself.
    if (!outcome.ledgerError.isEmpty())
        return fail(context,
                    outcome.notRecorded.isEmpty() ? OpError::LedgerUnavailable
                                                  : OpError::NotRecorded,
                    notRecordedMessage(outcome.ledgerError, outcome.notRecorded));
    return recordCode != ExitDone ? recordCode : code;
}

} // namespace

// Picks the action from the second command word. value(1) is empty when that word is missing, so a
// bare `profile` gets the same refusal as an unknown action.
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
    // Branches off before the file is read: for save it is the output and need not exist yet.
    if (action == QLatin1String("save"))
        return save(cl, context, file);
    // The whole file is checked before any module is touched; its bytes go to the ledger's
    // checksum as read, since standard input cannot be read twice.
    SettingsValues profile;
    QByteArray bytes;
    QString error;
    // The ProfileError is built only for its message, so a file that cannot be read is reported in
    // the same form as one that cannot be parsed.
    if (!readInputFile(file, MaxProfileFileSize, &bytes, &error))
        return fail(context, ExitBadInput, ProfileError(file, {}, error).message());
    try {
        profile = parseProfile(bytes, file);
    } catch (const ProfileError& error) {
        return fail(context, ExitBadInput, error.message());
    }
    // Only apply needs the raw bytes, for the ledger stamp; diff writes no ledger row.
    return action == QLatin1String("diff") ? diff(cl, context, profile)
                                           : apply(cl, context, file, bytes, profile);
}

} // namespace korlctl
