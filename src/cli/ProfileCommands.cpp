// profile save, diff and apply (one module or every attached one, in parallel).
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

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace korlctl {

namespace {

bool isStandardStream(const QString& file) {
    return file == QLatin1String("-");
}

int save(const CommandLine& cl, KorlctlContext& context, const QString& file) {
    return withModule(cl, context, [&](ModuleSession& session) {
        TStatusReport report;
        if (const int code = readStatus(session, context, &report))
            return code;
        const SettingsValues values = SettingsValues::fromStatus(report);
        // Standard output goes through the command's own stream, whose every write is checked
        // at the end; the profile is then all it carries.
        if (isStandardStream(file)) {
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

// The same file, also through links, whether or not it exists yet.
bool sameFile(const QString& a, const QString& b) {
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
    const QString& path = *cl.report;
    if (!reportFormatOf(path, format)) {
        if (QFileInfo(path).suffix().toLower() == QLatin1String("json"))
            return fail(context, ExitBadInput,
                        QStringLiteral("отчёт «%1»: документ .json целиком не дописывается; для "
                                       "записи партий укажите файл .jsonl (строка JSON на партию)")
                            .arg(path));
        return fail(context, ExitBadInput,
                    QStringLiteral("отчёт «%1»: расширение должно быть .csv или .jsonl").arg(path));
    }
    if (!isStandardStream(profileFile) && sameFile(path, profileFile))
        return fail(context, ExitBadInput,
                    QStringLiteral("отчёт «%1» — это сам файл профиля").arg(path));
    QString error;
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
    if (file.append(bytes, &error) && file.close(&error))
        return ExitDone;
    QStringList changed;
    for (const BatchRow& row : record.rows)
        if (row.changed)
            changed << moduleName(row.entry);
    return fail(context, ExitNotRecorded,
                QStringLiteral("отчёт не записан: %1; %2")
                    .arg(error, changed.isEmpty() ? QStringLiteral("ни один модуль не изменён")
                                                  : QStringLiteral("уже изменены модули: %1")
                                                        .arg(changed.join(QStringLiteral(", ")))));
}

// Modules set up at once: MaxBatchWorkers threads, each with requests out to up to ModulesPerWorker
// modules at a time. A module spends nearly all its time waiting for answers, so the bound is
// about waiting, not cores: enough that a line's batch runs in one round, few enough that a hub
// of many modules does not start a thread for each. A worker sends each of its modules' requests
// before it waits for any answer, so the waits overlap and the thread wakes once for them all,
// where a thread per module costs its start and a wake-up for every answer. The price: a module
// that does not answer holds up the others of its worker until its limit, once, since that ends
// it.
constexpr size_t MaxBatchWorkers = 8;
constexpr size_t ModulesPerWorker = 4;

// Module indices handed between threads: opened modules from the main thread to the workers,
// finished ones back to the main thread, which prints and records each.
class IndexQueue {
public:
    void push(size_t index) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_items.push_back(index);
        }
        m_ready.notify_one();
    }
    // No more pushes: pop() then ends once the queue is empty.
    void close() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closed = true;
        }
        m_ready.notify_all();
    }
    // Waits for one, or for the end; with `wait` false, takes one only if one is there.
    std::optional<size_t> pop(bool wait = true) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (wait)
            m_ready.wait(lock, [&] { return !m_items.empty() || m_closed; });
        if (m_items.empty())
            return std::nullopt;
        const size_t index = m_items.front();
        m_items.erase(m_items.begin());
        return index;
    }
    // Waits for at least one; takes every one there by then.
    std::vector<size_t> takeAll() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ready.wait(lock, [&] { return !m_items.empty(); });
        std::vector<size_t> taken;
        taken.swap(m_items);
        return taken;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::vector<size_t> m_items;
    bool m_closed = false;
};

int apply(const CommandLine& cl, KorlctlContext& context, const QString& file,
          const QByteArray& profileBytes, const SettingsValues& profile) {
    if (cl.all && cl.module)
        return fail(context, ExitBadInput, QStringLiteral("-m и --all вместе не применяются"));
    std::shared_ptr<UnitValues> units;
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
    stampProfile(&stamp, file, profileBytes);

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
    record.profile = isStandardStream(file) ? QStringLiteral("-") : QFileInfo(file).fileName();
    record.rows.resize(chosen.size());
    std::vector<ChangeResult> changes(chosen.size());
    std::vector<ModuleSession> sessions(chosen.size());
    // What each unit is set to: the profile, with the unit's own values over it.
    std::vector<SettingsValues> wanted(chosen.size(), profile);
    for (size_t i = 0; i < chosen.size(); ++i)
        record.rows[i].entry = chosen[i];
    const BatchColumns columns = batchColumns(record, units.get());
    if (!cl.json) {
        printBatchHeader(record, columns, context.out);
        context.out.flush();
    }

    // A bounded pool takes the modules in turn, each as soon as the main thread has opened it.
    // A worker owns the sessions of the modules it has popped from `opened` until each is done,
    // writes only those modules' rows, changes and ledger rows, and hands each index back
    // through `done`; the queues' mutexes order each hand-over. Ctrl+C or SIGTERM sets
    // context.interrupted from the signal handler: no worker sends anything more once it is set,
    // and the exchanges under way end within the link's limits, so the joins at the end stay
    // bounded.
    IndexQueue opened, done;
    std::vector<std::thread> workers;
    std::vector<char> handedOver(chosen.size(), 0); // main thread only: given to a worker
    std::vector<LedgerRecord> ledgerRows(chosen.size());
    const auto finish = [&](size_t i, const ChangeResult& change) {
        changes[i] = change;
        const SettingsValues values = record.rows[i].values;
        record.rows[i] = rowOf(chosen[i], changes[i]);
        record.rows[i].values = values;
        // Built and stamped here, in parallel: the main thread only writes the rows.
        ledgerRows[i] = settingsRow(stamp, record.rows[i], &changes[i], wanted[i]);
        stampLedgerRecord(&ledgerRows[i]);
        // Closed where it was used, so that closing 32 links does not queue up on the main
        // thread at the end. Its lock stays with the session until the batch ends.
        sessions[i].link.reset();
        done.push(i);
    };
    const auto work = [&] {
        struct Member {
            size_t index;
            std::unique_ptr<SettingsChange> change;
        };
        std::vector<Member> members;
        for (;;) {
            // More modules as places come free; a worker with none waits for one or the end.
            while (members.size() < ModulesPerWorker) {
                const std::optional<size_t> i = opened.pop(members.empty());
                if (!i)
                    break;
                members.push_back({*i, std::make_unique<SettingsChange>(
                                           *sessions[*i].link, wanted[*i], context.readBack)});
            }
            if (members.empty())
                return;
            // One round: every module that may send does, then each answer is taken.
            const StepClock::time_point now = StepClock::now();
            std::vector<SettingsChange*> begun;
            for (Member& m : members) {
                if (m.change->readyAt() > now)
                    continue;
                m.change->begin(context.interrupted);
                if (!m.change->done())
                    begun.push_back(m.change.get());
            }
            for (SettingsChange* change : begun)
                change->end();
            StepClock::time_point next = StepClock::time_point::max();
            for (auto m = members.begin(); m != members.end();) {
                if (m->change->done()) {
                    finish(m->index, m->change->result());
                    m = members.erase(m);
                } else {
                    next = std::min(next, m->change->readyAt());
                    ++m;
                }
            }
            // Only read-back pauses left: sleep until the first ends.
            if (begun.empty() && next != StepClock::time_point::max())
                std::this_thread::sleep_until(next);
        }
    };
    // Locks and handles are taken here, on the main thread, where the backend may open devices.
    // Each module opened is handed over at once, and a worker is started whenever the workers
    // have no place for it (up to the bound), so the first module is not held back while the
    // rest are opened.
    size_t handedOverCount = 0;
    for (size_t i = 0; i < chosen.size(); ++i) {
        BatchRow& row = record.rows[i];
        const int code = openSession(chosen[i], context, &sessions[i], &row.message);
        if (code == ExitInUse)
            row.result = BatchResult::InUse;
        else if (code != ExitDone)
            row.result = BatchResult::CannotOpen;
        // Each unit's own values, handed out in the order of the list: the first unit opened
        // gets the first address. A unit without values is refused and sent nothing.
        if (units && sessions[i].link) {
            const UnitAssignment unit = units->assign(chosen[i].info.serialNumber);
            if (unit.refused) {
                row.result = BatchResult::Refused;
                row.message = unit.reason;
                sessions[i].link.reset();
            } else {
                wanted[i] = unit.over(profile);
                row.values = unit.overrides;
            }
        }
        if (!sessions[i].link) {
            done.push(i);
            continue;
        }
        handedOver[i] = 1;
        opened.push(i);
        ++handedOverCount;
        if (workers.size() < MaxBatchWorkers && workers.size() * ModulesPerWorker < handedOverCount)
            workers.emplace_back(work);
    }
    opened.close();

    // Each row is written to the ledger and printed as soon as its module is done. Rows of
    // modules finished while the ledger was busy go in one transaction: each commit waits for
    // the disk, and one per module would hold a large batch up for longer than the modules.
    QString ledgerError;
    QStringList notRecorded;
    for (size_t handled = 0; handled < chosen.size();) {
        const std::vector<size_t> ready = done.takeAll();
        QList<LedgerRecord> rows;
        for (size_t i : ready)
            rows << (handedOver[i] ? ledgerRows[i]
                                   : settingsRow(stamp, record.rows[i], nullptr, wanted[i]));
        QString error;
        if (!writeLedgerRows(context, *ledger, rows, &error)) {
            ledgerError = error;
            for (size_t i : ready)
                if (record.rows[i].changed)
                    notRecorded << moduleName(record.rows[i].entry);
        }
        for (size_t i : ready)
            if (!cl.json)
                printBatchRow(record.rows[i], columns, context.out);
        context.out.flush();
        handled += ready.size();
    }
    for (std::thread& worker : workers)
        worker.join();

    // The record first: it is what production keeps, and standard output may be gone.
    int recordCode = ExitDone;
    if (report.isOpen())
        recordCode = writeRecord(context, report, format, record, bool(units));
    if (cl.json)
        writeJson(context.out, batchJson(record));
    else
        printBatchSummary(record, context.out);
    context.out.flush();
    const int code = exitCodeOf(record);
    if (code == ExitInterrupted)
        fail(context, code, QStringLiteral("прервано: дальнейшие команды модулям не отправлены"));
    if (!ledgerError.isEmpty())
        return fail(context, ExitNotRecorded, notRecordedMessage(ledgerError, notRecorded));
    return recordCode != ExitDone ? recordCode : code;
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
    // The whole file is checked before any module is touched; its bytes go to the ledger's
    // checksum as read, since standard input cannot be read twice.
    SettingsValues profile;
    QByteArray bytes;
    QString error;
    if (!readInputFile(file, MaxProfileFileSize, &bytes, &error))
        return fail(context, ExitBadInput, ProfileError(file, {}, error).message());
    try {
        profile = parseProfile(bytes, file);
    } catch (const ProfileError& error) {
        return fail(context, ExitBadInput, error.message());
    }
    return action == QLatin1String("diff") ? diff(cl, context, profile)
                                           : apply(cl, context, file, bytes, profile);
}

} // namespace korlctl
