// The ledger from korlctl: opening it before a change, writing each unit's row, and `ledger`,
// which lists or exports the rows.
#include "ConsoleEncoding.h"
#include "ExitCode.h"
#include "IsoTimeText.h"
#include "JsonOutput.h"
#include "KorlctlCommands.h"
#include "LedgerExport.h"
#include "OutputFiles.h"
#include "PrintableText.h"
#include "TextTable.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace korlctl {

QString ledgerAddressOf(const CommandLine& cl) {
    return cl.ledger ? *cl.ledger : defaultLedgerAddress();
}

LedgerStamp ledgerStampOf(const CommandLine& cl, const QString& command) {
    return ledgerStamp(command, cl.station, cl.operatorName);
}

int openLedger(const CommandLine& cl, KorlctlContext& context,
               std::unique_ptr<LedgerRecorder>* recorder) {
    QString error;
    *recorder = LedgerRecorder::open(ledgerAddressOf(cl), context, &error);
    if (!*recorder)
        return fail(context, OpError::LedgerUnavailable,
                    QStringLiteral("%1; ничего не отправлено").arg(printable(error)));
    return ExitDone;
}

int recordAndReport(KorlctlContext& context, LedgerRecorder& ledger, const LedgerRecord& record,
                    const UnitReport& row, const QJsonObject& json) {
    QString error;
    const bool recorded = ledger.record({record}, &error);
    return reportRecorded(context, row, recorded, error, json);
}

int reportRecorded(KorlctlContext& context, const UnitReport& row, bool recorded,
                   const QString& error, const QJsonObject& json) {
    const int code = reportChange(context, row, json);
    if (!recorded)
        return fail(context, OpError::NotRecorded,
                    notRecordedMessage(error, row.changed ? QStringList{moduleName(row.entry)}
                                                          : QStringList{}),
                    &row.entry);
    return code;
}

namespace {

// A local day (yyyy-MM-dd) or an ISO 8601 date-time (local time without an offset). A day as
// --until takes in the whole day.
QDateTime dateOption(Option option, const QString& text, bool endOfDay) {
    const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (day.isValid()) {
        const QDate start = endOfDay ? day.addDays(1) : day;
        return start.startOfDay();
    }
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (time.isValid() && text.contains(QLatin1Char('T')))
        return time;
    throw CommandLineError(QStringLiteral("%1: «%2» не дата; ожидается гггг-ММ-дд или дата и "
                                          "время ISO 8601 (2026-03-01T08:30:00)")
                               .arg(optionName(option), printable(text)));
}

LedgerFilter filterOf(const CommandLine& cl) {
    LedgerFilter filter;
    if (cl.serial)
        filter.serial = *cl.serial;
    if (cl.since)
        filter.since = dateOption(Option::Since, *cl.since, false);
    if (cl.until)
        filter.until = dateOption(Option::Until, *cl.until, true);
    if (cl.result) {
        const QStringList known = {QLatin1String(LedgerResult::Passed),
                                   QLatin1String(LedgerResult::Failed),
                                   QLatin1String(LedgerResult::NotConfirmed)};
        if (!known.contains(*cl.result))
            throw CommandLineError(
                QStringLiteral("--result: «%1» — ожидается %2")
                    .arg(printable(*cl.result), known.join(QStringLiteral(", "))));
        filter.result = *cl.result;
    }
    if (filter.since.isValid() && filter.until.isValid() && filter.until <= filter.since)
        throw CommandLineError(QStringLiteral("--until раньше --since: ни одной записи"));
    return filter;
}

// "time_utc" -> "timeUtc": the export's keys in the schema of korlctl's JSON output.
QString camelCase(const QString& key) {
    QString out;
    bool upper = false;
    for (QChar c : key) {
        if (c == QLatin1Char('_')) {
            upper = true;
            continue;
        }
        out += upper ? c.toUpper() : c;
        upper = false;
    }
    return out;
}

QJsonArray rowsJson(const QList<LedgerRecord>& rows) {
    QJsonArray array;
    for (const LedgerRecord& row : rows) {
        const QJsonObject snake = ledgerRecordToJson(row);
        QJsonObject camel;
        for (auto it = snake.begin(); it != snake.end(); ++it)
            camel.insert(camelCase(it.key()), it.value());
        // The export keeps the ledger's own Z; --json writes every time alike.
        camel.insert(QStringLiteral("timeUtc"), isoTimeText(row.timeUtc));
        array.append(camel);
    }
    return array;
}

void printRows(const QList<LedgerRecord>& rows, QTextStream& out) {
    std::vector<QStringList> table = {{QStringLiteral("Время"), QStringLiteral("Станция"),
                                       QStringLiteral("Оператор"), QStringLiteral("Команда"),
                                       QStringLiteral("Серийный номер"), QStringLiteral("Итог"),
                                       QStringLiteral("Сообщение")}};
    for (const LedgerRecord& row : rows) {
        const QDateTime local = row.timeUtc.toOffsetFromUtc(row.utcOffsetSeconds);
        table.push_back({local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                         printable(row.station), printable(row.operatorName),
                         printable(row.command), printable(row.serial), printable(row.result),
                         printable(row.message)});
    }
    out << textTable(table);
    out << QStringLiteral("Записей: %1\n").arg(rows.size());
}

// Whether two paths name one file: through symlinks, hard links and other spellings alike.
bool sameFile(const QString& a, const QString& b) {
#ifndef _WIN32
    struct stat first = {}, second = {};
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
#else
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() &&
           canonical.compare(QFileInfo(b).canonicalFilePath(), Qt::CaseInsensitive) == 0;
#endif
}

} // namespace

int runLedger(const CommandLine& cl, KorlctlContext& context) {
    const bool exporting = cl.words.value(1) == QLatin1String("export");
    LedgerFilter filter;
    try {
        if (cl.csv && cl.json)
            throw CommandLineError(QStringLiteral("--csv и --json вместе не применяются"));
        if (cl.csv && !cl.csv->isEmpty())
            throw CommandLineError(
                QStringLiteral("ledger: --csv без файла; файл пишет ledger export"));
        if (exporting ? cl.arguments.size() != 1 : !cl.arguments.isEmpty())
            throw CommandLineError(exporting
                                       ? QStringLiteral("ledger export: укажите один файл "
                                                        ".csv или .json")
                                       : QStringLiteral("ledger: лишние слова «%1»")
                                             .arg(printable(cl.arguments.join(QLatin1Char(' ')))));
        filter = filterOf(cl);
    } catch (const CommandLineError& error) {
        return fail(context, ExitBadInput, error.message());
    }
    QString target;
    bool asJson = false;
    if (exporting) {
        target = cl.arguments.front();
        const QString suffix = QFileInfo(target).suffix().toLower();
        if (suffix != QLatin1String("csv") && suffix != QLatin1String("json"))
            return fail(context, ExitBadInput,
                        QStringLiteral("ledger export «%1»: расширение должно быть .csv или .json")
                            .arg(printable(target)));
        asJson = suffix == QLatin1String("json");
    }

    // Reading creates nothing: a mistyped file name is an error, not an empty ledger.
    const QString address = ledgerAddressOf(cl);
    LedgerAddress where;
    QString error;
    if (parseLedgerAddress(address, &where, &error) && where.kind == LedgerAddress::Kind::SQLite &&
        !QFileInfo::exists(where.path))
        return fail(context, ExitBadInput,
                    QStringLiteral("Журнал «%1» не найден").arg(printable(where.display)));
    // The export replaces its file whole: written over the ledger, it would take the ledger's
    // rows (all of them, with a filter) with it.
    if (exporting && where.kind == LedgerAddress::Kind::SQLite && sameFile(target, where.path))
        return fail(context, ExitBadInput,
                    QStringLiteral("ledger export «%1»: это сам журнал «%2»; ничего не записано, "
                                   "укажите другой файл")
                        .arg(printable(target), printable(where.display)));
    const std::unique_ptr<Ledger> ledger =
        Ledger::openForReading(address, &error, context.ledgerBusyTimeoutMs);
    QList<LedgerRecord> rows;
    if (!ledger || !ledger->query(filter, &rows, &error))
        return fail(context, ExitBadInput, printable(error));

    if (exporting) {
        if (!writeWholeFile(target, asJson ? ledgerToJson(rows) : ledgerToCsv(rows), &error))
            return fail(context, ExitBadInput, error);
        if (cl.json)
            writeJson(context.out, QJsonObject{{QStringLiteral("file"), target},
                                               {QStringLiteral("records"), rows.size()}});
        else
            context.out
                << QStringLiteral("Записей: %1, выгружены в «%2»\n").arg(rows.size()).arg(target);
        return ExitDone;
    }
    if (cl.csv) {
        context.out.flush();
        keepStandardOutputBytes();
        context.out << QString::fromUtf8(ledgerToCsv(rows));
    } else if (cl.json) {
        writeJson(context.out, rowsJson(rows));
    } else {
        printRows(rows, context.out);
    }
    return ExitDone;
}

} // namespace korlctl
