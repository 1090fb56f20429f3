// Ledger rows a second as `profile apply --all` writes them: each row built from a unit's result
// (the values before, sent and read back as JSON text, stamped) and written in transactions of
// the batch's size, against Python's sqlite3 making the same inserts (same rows, columns,
// statement, transactions and pragmas) into a copy of the same empty ledger in the same run.
// Given a PostgreSQL ledger in KORL_BENCH_POSTGRES, the same rows written there, against
// pgbench making the same inserts there (run-with-postgres.sh starts a server of its own).
//
//   bench_ledgerwrite [--rows N] [--group N]
#include "BenchArguments.h"
#include "Ledger.h"
#include "LedgerForwarder.h"
#include "LedgerRecord.h"
#include "LedgerRows.h"
#include "SettingsFields.h"
#include "SimulatedBackend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

const char Usage[] =
    "usage: bench_ledgerwrite [--rows N] [--group N]\n"
    "Writes N (20000) ledger rows as a batch does, G (32) to a transaction, on the disk (the\n"
    "folder of TMPDIR), and the same inserts through Python's sqlite3; prints rows a second for\n"
    "both and their ratio. KORL_BENCH_POSTGRES, a ledger address "
    "(postgresql://USER@/DB?host=DIR),\n"
    "adds the same rows written there and pgbench's same inserts (-c 1); the database must hold\n"
    "a ledger or nothing, and PGPASSWORD its password.\n";

const QString Columns = QStringLiteral(
    "time_utc, utc_offset_s, tool_version, station, operator_name, command, profile_name, "
    "profile_sha256, serial, system_path, values_before, values_sent, values_read_back, "
    "calibration_coefficient, shunt_current, resistance, result, message, row_id");

// A unit's result as a verified batch leaves it.
ops::UnitReport report(int i) {
    ops::UnitReport r;
    r.entry.number = i + 1;
    r.entry.info.serialNumber = QStringLiteral("B%1").arg(i, 6, 10, QLatin1Char('0'));
    r.entry.info.path = "/dev/hidraw" + std::to_string(i % 64);
    r.changed = true;
    return r;
}

ChangeResult change() {
    ChangeResult c;
    c.beforeRead = true;
    c.before.BaudRate = 9600;
    c.before.ModbusAddress = 1;
    c.after = c.before;
    c.after.BaudRate = 19200;
    c.after.ModbusAddress = 9;
    c.sent = 5;
    return c;
}

struct Rows {
    int count = 0;
    int group = 0;
    ops::LedgerStamp stamp;
    ChangeResult result = change();
    SettingsValues sent = SettingsValues::fromStatus(change().after);

    LedgerRecord row(int i) const {
        LedgerRecord r = ops::settingsRow(stamp, report(i), &result, sent);
        stampLedgerRecord(&r, stamp.clock);
        return r;
    }
};

// Ours: the rows built and written, timed together, as the batch does. The seconds, or < 0.
double writeRows(const Rows& rows, ops::LedgerRecorder& ledger, QList<LedgerRecord>* written) {
    QElapsedTimer clock;
    clock.start();
    QString error;
    for (int i = 0; i < rows.count; i += rows.group) {
        QList<LedgerRecord> batch;
        for (int j = i; j < std::min(rows.count, i + rows.group); ++j)
            batch << rows.row(j);
        if (!ledger.record(batch, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return -1;
        }
        if (written)
            *written << batch;
    }
    return double(clock.nsecsElapsed()) / 1e9;
}

QJsonValue optional(const std::optional<double>& v) {
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

// A text as the ledger binds it: a null text is SQL NULL.
QJsonValue text(const QString& t) {
    return t.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(t);
}

// The values a row is written with, in the order of the ledger's written columns but the row
// id: what the other side inserts, for Python and pgbench alike (NULL as JSON null).
QJsonArray insertedValues(const LedgerRecord& r) {
    return {ledgerTimeText(r.timeUtc),
            r.utcOffsetSeconds,
            text(r.toolVersion),
            text(r.station),
            text(r.operatorName),
            text(r.command),
            text(r.profileName),
            text(r.profileSha256),
            text(r.serial),
            text(r.systemPath),
            text(r.valuesBefore),
            text(r.valuesSent),
            text(r.valuesReadBack),
            optional(r.calibrationCoefficient),
            optional(r.shuntCurrent),
            optional(r.resistance),
            text(r.result),
            text(r.message)};
}

// Python's sqlite3: the same rows, read from a file before its clock starts. Seconds, or < 0.
double pythonInserts(const QList<LedgerRecord>& written, const QString& ledger,
                     const QTemporaryDir& dir, int group) {
    QFile file(dir.filePath(QStringLiteral("rows.jsonl")));
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    for (const LedgerRecord& r : written) {
        QJsonArray row = insertedValues(r);
        row.append(newLedgerRowId()); // as the ledger gives each new row
        file.write(QJsonDocument(row).toJson(QJsonDocument::Compact) + '\n');
    }
    if (!file.flush())
        return -1;
    file.close();
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral(KORL_LEDGERWRITE_PY), ledger,
                                             file.fileName(), QString::number(group)});
    if (!python.waitForFinished(600000) || python.exitCode() != 0) {
        std::fprintf(stderr, "python3: %s\n", python.readAllStandardError().constData());
        return -1;
    }
    return python.readAllStandardOutput().trimmed().toDouble();
}

// pgbench: one transaction of the batch's size, made `transactions` times over one connection,
// each INSERT prepared once (-M prepared, as ours is) and given the values of the first rows as
// its parameters (pgbench's variables, -D), a NULL as NULL; the row id is the server's.
// Rows a second, or < 0.
double pgbenchInserts(const Rows& rows, const QString& address, const QTemporaryDir& dir,
                      int transactions) {
    QFile script(dir.filePath(QStringLiteral("inserts.sql")));
    if (!script.open(QIODevice::WriteOnly))
        return -1;
    QStringList arguments = {QStringLiteral("-n"),         QStringLiteral("-M"),
                             QStringLiteral("prepared"),   QStringLiteral("-c"),
                             QStringLiteral("1"),          QStringLiteral("-t"),
                             QString::number(transactions)};
    QString sql = QStringLiteral("BEGIN;\n");
    for (int i = 0; i < rows.group; ++i) {
        const LedgerRecord r = rows.row(i);
        const QJsonArray values = insertedValues(rows.row(i));
        QStringList marks;
        for (int c = 0; c < values.size(); ++c) {
            const QJsonValue& v = values[c];
            if (v.isNull()) {
                marks << QStringLiteral("NULL");
                continue;
            }
            const QString text =
                v.isDouble() ? QString::number(v.toDouble(), 'g', 17) : v.toString();
            const QString name = QStringLiteral("r%1c%2").arg(i).arg(c);
            arguments << QStringLiteral("-D") << name + QLatin1Char('=') + text;
            marks << QLatin1Char(':') + name;
        }
        marks << QStringLiteral("gen_random_uuid()::text");
        sql += QStringLiteral("INSERT INTO ledger_records (%1) VALUES (%2);\n")
                   .arg(Columns, marks.join(QStringLiteral(", ")));
    }
    sql += QStringLiteral("COMMIT;\n");
    if (script.write(sql.toUtf8()) < 0 || !script.flush())
        return -1;
    script.close();
    arguments << QStringLiteral("-f") << script.fileName() << address;
    // pgbench takes the ledger's address as it is: both are libpq's URIs.
    QProcess pgbench;
    pgbench.start(QStringLiteral("pgbench"), arguments);
    if (!pgbench.waitForFinished(600000) || pgbench.exitCode() != 0) {
        std::fprintf(stderr, "pgbench: %s%s\n", pgbench.readAllStandardOutput().constData(),
                     pgbench.readAllStandardError().constData());
        return -1;
    }
    const QString out = QString::fromUtf8(pgbench.readAllStandardOutput());
    const QRegularExpressionMatch tps =
        QRegularExpression(QStringLiteral("tps = ([0-9.]+) \\(without initial connection"))
            .match(out);
    if (!tps.hasMatch()) {
        std::fprintf(stderr, "pgbench: no tps in:\n%s\n", qPrintable(out));
        return -1;
    }
    return tps.captured(1).toDouble() * rows.group;
}

} // namespace

int main(int argc, char* argv[]) {
    const BenchArguments args(argc, argv, Usage, {QStringLiteral("rows"), QStringLiteral("group")});
    Rows rows;
    rows.count = args.option(QStringLiteral("rows"), 20000);
    rows.group = args.option(QStringLiteral("group"), 32);
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours.sqlite"));
    const QString theirs = dir.filePath(QStringLiteral("theirs.sqlite"));

    SimulatedBackend backend; // no module: only the ledger is used
    ops::Environment environment(backend);
    QString error;
    {
        // The same empty ledger for both: made by the ledger itself, then copied.
        auto ledger = ops::LedgerRecorder::open(ours, environment, &error);
        if (!ledger) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    if (!QFile::copy(ours, theirs))
        return 1;
    auto ledger = ops::LedgerRecorder::open(ours, environment, &error);
    if (!ledger)
        return 1;
    rows.stamp = ops::ledgerStamp(QStringLiteral("profile apply"));
    ops::stampProfile(&rows.stamp, QStringLiteral("line.json"), QByteArrayLiteral("{}"));

    QList<LedgerRecord> written;
    const double ourSeconds = writeRows(rows, *ledger, &written);
    if (ourSeconds < 0)
        return 1;
    // The rows alone, built again without writing: what of our time is the building.
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < rows.count; ++i)
        rows.row(i);
    const double buildSeconds = double(clock.nsecsElapsed()) / 1e9;
    const double theirSeconds = pythonInserts(written, theirs, dir, rows.group);
    if (theirSeconds < 0)
        return 1;

    std::printf(
        "ledger rows, %d in transactions of %d, SQLite on the disk (WAL, synchronous FULL)\n",
        rows.count, rows.group);
    std::printf("  ours (rows built and written): %8.0f rows/s\n", rows.count / ourSeconds);
    std::printf("  Python sqlite3 (inserts only): %8.0f rows/s\n", rows.count / theirSeconds);
    std::printf("  ours / Python: %.2f; building the rows alone takes %.0f %% of ours\n",
                theirSeconds / ourSeconds, 100 * buildSeconds / ourSeconds);

    const QString postgres = qEnvironmentVariable("KORL_BENCH_POSTGRES");
    if (postgres.isEmpty())
        return 0;
    // The line's database gets a station's rows from its forwarder: the rows written to a local
    // ledger queued for the server (not timed: that is the SQLite figure above), then the time
    // the forwarder takes to send them all, against pgbench making the same inserts in
    // transactions of the forwarder's size. pgbench first, so that ours writes into the larger
    // table; the server's tables made by the ledger.
    if (!Ledger::open(postgres, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    Rows pgRows = rows;
    pgRows.group = LedgerForwarder::BatchRows;
    const int transactions = std::max(1, rows.count / pgRows.group);
    pgRows.count = transactions * pgRows.group;
    const double pgbenchRate = pgbenchInserts(pgRows, postgres, dir, transactions);
    if (pgbenchRate < 0)
        return 1;
    const QString queued = dir.filePath(QStringLiteral("queued.sqlite"));
    {
        std::unique_ptr<Ledger> local = Ledger::open(queued, &error);
        if (!local) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        local->setForwardTarget(postgres);
        for (int i = 0; i < pgRows.count; i += rows.group) {
            QList<LedgerRecord> batch;
            for (int j = i; j < std::min(pgRows.count, i + rows.group); ++j)
                batch << pgRows.row(j);
            if (!local->recordAll(batch, &error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
        }
    }
    std::unique_ptr<Ledger> reader = Ledger::openForReading(queued, &error);
    if (!reader) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QElapsedTimer sending;
    sending.start();
    LedgerForwarder forwarder(queued, postgres);
    forwarder.start();
    forwarder.wake();
    for (;;) {
        QList<Ledger::Unsent> waiting;
        if (!reader->unsent(&waiting, &error, postgres)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        if (waiting.isEmpty())
            break;
        if (!forwarder.status().lastError.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(forwarder.status().lastError));
            return 1;
        }
        QThread::msleep(2);
    }
    const double sharedRate = pgRows.count / (double(sending.nsecsElapsed()) / 1e9);
    forwarder.stop(std::chrono::milliseconds(0));
    std::printf("ledger rows, %d forwarded in transactions of %d, PostgreSQL\n", pgRows.count,
                pgRows.group);
    std::printf("  ours (the forwarder's upserts):  %8.0f rows/s\n", sharedRate);
    std::printf("  pgbench -c 1 (inserts only):     %8.0f rows/s\n", pgbenchRate);
    std::printf("  ours / pgbench: %.2f\n", sharedRate / pgbenchRate);
    return 0;
}
