// The ledger from korlctl: opening it before a change, writing each unit's row, and `ledger`,
// which lists or exports the rows.
#include "ConsoleEncoding.h"
#include "ConsoleMain.h"
#include "ExitCode.h"
#include "IndentedJson.h"
#include "IsoTimeText.h"
#include "JsonOutput.h"
#include "KorlctlCommands.h"
#include "LedgerExport.h"
#include "LedgerRowJson.h"
#include "OptionValues.h"
#include "OutputFiles.h"
#include "PrintableText.h"
#include "SerialKey.h"
#include "TextTable.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

// How many rows the table shows without --all: a screen or two. A month of a station's rows
// printed whole would keep a terminal scrolling for seconds.
constexpr qsizetype LedgerTableRows = 50;

// The local day a --since or --until names: yyyy-MM-dd, "today", "yesterday" or "-Nd", the day
// N days before today. Null when the text names none.
QDate namedDay(const QString& text, const QDate& today) {
    static const QRegularExpression daysBack(QStringLiteral("^-([0-9]{1,5})d$"));
    if (text == QLatin1String("today"))
        return today;
    if (text == QLatin1String("yesterday"))
        return today.addDays(-1);
    if (const QRegularExpressionMatch match = daysBack.match(text); match.hasMatch())
        return today.addDays(-match.captured(1).toInt());
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
}

// A local day or an ISO 8601 date-time (local time without an offset). A day as --until takes
// in the whole day.
QDateTime dateOption(Option option, const QString& text, bool endOfDay) {
    const QDate day = namedDay(text, QDate::currentDate());
    if (day.isValid()) {
        const QDate start = endOfDay ? day.addDays(1) : day;
        return start.startOfDay();
    }
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (time.isValid() && text.contains(QLatin1Char('T')))
        return time;
    throw CommandLineError(QStringLiteral("%1: «%2» не дата; ожидается гггг-ММ-дд, today, "
                                          "yesterday, -Nd (N дней назад) или дата и время "
                                          "ISO 8601 (2026-03-01T08:30:00)")
                               .arg(optionName(option), printable(text)));
}

} // namespace

LedgerFilter ledgerFilterOf(const CommandLine& cl) {
    LedgerFilter filter;
    // In the form the ledger keeps, so that a serial typed as the module reports it is found.
    if (cl.serial)
        filter.serial = serialKey(*cl.serial);
    if (cl.since)
        filter.since = dateOption(Option::Since, *cl.since, false);
    if (cl.until)
        filter.until = dateOption(Option::Until, *cl.until, true);
    if (cl.result) {
        const QStringList known = ledgerResultWords();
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

namespace {

// Hands `write` each row as it is read, so that standard output gets it before the next is read;
// the first goes out at once, to a pipe or terminal too. Reading stops once standard output has
// failed: the exit code tells of that.
bool streamRows(Ledger& ledger, const LedgerFilter& filter, QTextStream& out,
                const std::function<void(const LedgerRecord&)>& write, QString* error) {
    bool first = true;
    return ledger.forEach(
        filter,
        [&](const LedgerRecord& row) {
            write(row);
            if (first)
                out.flush();
            first = false;
            return !outputFailed(out);
        },
        error);
}

// The address a row gave its unit: "settings.address" of the values sent, if it sent one.
QString addressCell(const LedgerRecord& row) {
    const QJsonValue address = QJsonDocument::fromJson(row.valuesSent.toUtf8())
                                   .object()
                                   .value(QStringLiteral("settings"))
                                   .toObject()
                                   .value(QStringLiteral("address"));
    return address.isDouble() ? QString::number(address.toInteger()) : QString();
}

const QStringList& tableHeader() {
    static const QStringList header = {
        QStringLiteral("Время"),   QStringLiteral("Станция"), QStringLiteral("Оператор"),
        QStringLiteral("Команда"), QStringLiteral("Профиль"), QStringLiteral("Серийный номер"),
        QStringLiteral("Адрес"),   QStringLiteral("Итог"),    QStringLiteral("Сообщение")};
    return header;
}

QStringList tableCells(const LedgerRecord& row) {
    const QDateTime local = row.timeUtc.toOffsetFromUtc(row.utcOffsetSeconds);
    return {local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            printable(row.station),
            printable(row.operatorName),
            printable(row.command),
            printable(row.profileName),
            printable(row.serial),
            addressCell(row),
            printable(row.result),
            printable(row.message)};
}

// Every row the filter keeps. A table needs its columns' widths before its first line: a first
// pass reads the rows for them alone, keeping none, and the second prints. The table stays as
// aligned as ever, at the price of reading the rows twice; scripts that want the first row at
// once have --csv and --json.
bool printAllRows(Ledger& ledger, const LedgerFilter& filter, QTextStream& out, QString* error) {
    TextTableWidths widths;
    widths.widen(tableHeader());
    const bool measured = ledger.forEach(
        filter,
        [&](const LedgerRecord& row) {
            widths.widen(tableCells(row));
            return true;
        },
        error);
    if (!measured)
        return false;
    out << widths.row(tableHeader());
    qsizetype count = 0;
    // A row written in between is printed too, shifting its own line if it is wider.
    if (!streamRows(
            ledger, filter, out,
            [&](const LedgerRecord& row) {
                out << widths.row(tableCells(row));
                ++count;
            },
            error))
        return false;
    out << QStringLiteral("Записей: %1\n").arg(count);
    return true;
}

// What the table shows without --all: the newest rows the filter keeps, few enough to hold and
// to read at a glance, whatever the size of the ledger, and how many there are in all.
bool printNewestRows(Ledger& ledger, LedgerFilter filter, QTextStream& out, QString* error) {
    qint64 total = 0;
    if (!ledger.count(filter, &total, error))
        return false;
    filter.newest = LedgerTableRows;
    std::vector<QStringList> lines = {tableHeader()};
    if (!ledger.forEach(
            filter,
            [&](const LedgerRecord& row) {
                lines.push_back(tableCells(row));
                return true;
            },
            error))
        return false;
    const qsizetype shown = qsizetype(lines.size()) - 1;
    out << textTable(lines);
    // A row written since the count may make the count too low: never say fewer than shown.
    if (total > shown)
        out << QStringLiteral("Записей: %1, показаны последние %2 (все: --all)\n")
                   .arg(total)
                   .arg(shown);
    else
        out << QStringLiteral("Записей: %1\n").arg(shown);
    return true;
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

// Where the rows were read: this station's file, or the line's database.
QString ledgerKindText(const Ledger& ledger) {
    return ledger.kind() == LedgerAddress::Kind::SQLite ? QStringLiteral("местный")
                                                        : QStringLiteral("сервер линии");
}

} // namespace

int openLedgerToRead(const CommandLine& cl, KorlctlContext& context, const QString* target,
                     const QString& command, std::unique_ptr<Ledger>* ledger) {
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
    if (target && where.kind == LedgerAddress::Kind::SQLite && sameFile(*target, where.path))
        return fail(context, ExitBadInput,
                    QStringLiteral("%1 «%2»: это сам журнал «%3»; ничего не записано, "
                                   "укажите другой файл")
                        .arg(command, printable(*target), printable(where.display)));
    *ledger = Ledger::openForReading(address, &error, context.ledgerBusyTimeoutMs);
    if (!*ledger)
        return fail(context, ExitBadInput, printable(error));
    return ExitDone;
}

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
        filter = ledgerFilterOf(cl);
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

    std::unique_ptr<Ledger> ledger;
    if (const int code = openLedgerToRead(cl, context, exporting ? &target : nullptr,
                                          QStringLiteral("ledger export"), &ledger))
        return code;
    QString error;

    // Every format is written as the rows are read, none kept: a ledger of years fits in memory.
    if (exporting) {
        LedgerExportStream stream(asJson ? LedgerExportStream::Format::Json
                                         : LedgerExportStream::Format::Csv);
        WholeFileWriter file;
        if (!file.open(target, &error) || !file.write(stream.begin(), &error))
            return fail(context, ExitBadInput, error);
        qsizetype count = 0;
        QString fileError;
        bool written = true;
        const bool read = ledger->forEach(
            filter,
            [&](const LedgerRecord& row) {
                ++count;
                written = file.write(stream.row(row), &fileError);
                return written;
            },
            &error);
        // Without commit() the old file stays as it was.
        if (!read)
            return fail(context, ExitBadInput, printable(error));
        if (!written || !file.write(stream.end(), &fileError) || !file.commit(&fileError))
            return fail(context, ExitBadInput, fileError);
        if (cl.json)
            writeJson(context.out, QJsonObject{{QStringLiteral("file"), printable(target)},
                                               {QStringLiteral("records"), count}});
        else
            context.out << QStringLiteral("Записей: %1, выгружены в «%2» из журнала %3 (%4)\n")
                               .arg(count)
                               .arg(printable(target), printable(ledger->displayName()),
                                    ledgerKindText(*ledger));
        return ExitDone;
    }
    bool read = true;
    if (cl.csv) {
        context.out.flush();
        keepStandardOutputBytes();
        LedgerExportStream csv(LedgerExportStream::Format::Csv);
        context.out << QString::fromUtf8(csv.begin());
        read = streamRows(
            *ledger, filter, context.out,
            [&](const LedgerRecord& row) { context.out << QString::fromUtf8(csv.row(row)); },
            &error);
    } else if (cl.json) {
        // writeJson's layout, an element at a time.
        IndentedJsonArray array(1);
        context.out << array.begin();
        read = streamRows(
            *ledger, filter, context.out,
            [&](const LedgerRecord& row) { context.out << array.append(ledgerRowJson(row)); },
            &error);
        if (read)
            context.out << array.end() << '\n';
    } else {
        context.out << QStringLiteral("Журнал: %1 (%2)\n")
                           .arg(printable(ledger->displayName()), ledgerKindText(*ledger));
        read = cl.all ? printAllRows(*ledger, filter, context.out, &error)
                      : printNewestRows(*ledger, filter, context.out, &error);
    }
    if (!read)
        return fail(context, ExitBadInput, printable(error));
    return ExitDone;
}

} // namespace korlctl
