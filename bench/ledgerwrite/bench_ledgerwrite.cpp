// Ledger rows a second as `profile apply --all` writes them: each row built from a unit's result
// (the values before, sent and read back as JSON text, stamped) and written in transactions of
// the batch's size, against Python's sqlite3 making the same inserts (same rows, statement,
// transactions and pragmas) into a copy of the same empty ledger in the same run.
//
//   bench_ledgerwrite [--rows N] [--group N]
#include "BenchArguments.h"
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
#include <QTemporaryDir>

#include <cstdio>

namespace {

const char Usage[] =
    "usage: bench_ledgerwrite [--rows N] [--group N]\n"
    "Writes N (20000) ledger rows as a batch does, G (32) to a transaction, on the disk, and the\n"
    "same inserts through Python's sqlite3; prints rows a second for both and their ratio.\n";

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

SettingsValues sent() {
    return SettingsValues::fromStatus(change().after);
}

} // namespace

int main(int argc, char* argv[]) {
    const BenchArguments args(argc, argv, Usage, {QStringLiteral("rows"), QStringLiteral("group")});
    const int rows = args.option(QStringLiteral("rows"), 20000);
    const int group = args.option(QStringLiteral("group"), 32);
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
    ops::LedgerStamp stamp = ops::ledgerStamp(QStringLiteral("profile apply"));
    ops::stampProfile(&stamp, QStringLiteral("line.json"), QByteArrayLiteral("{}"));
    const ChangeResult result = change();
    const SettingsValues values = sent();

    // Ours: build and write, timed together, as the batch does.
    QList<LedgerRecord> written;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < rows; i += group) {
        QList<LedgerRecord> batch;
        for (int j = i; j < std::min(rows, i + group); ++j) {
            LedgerRecord row = ops::settingsRow(stamp, report(j), &result, values);
            stampLedgerRecord(&row, stamp.clock);
            batch << row;
        }
        if (!ledger->record(batch, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        written << batch;
    }
    const double ourSeconds = double(clock.nsecsElapsed()) / 1e9;
    // The rows alone, built again without writing: what of our time is the building.
    clock.restart();
    for (int i = 0; i < rows; ++i) {
        LedgerRecord row = ops::settingsRow(stamp, report(i), &result, values);
        stampLedgerRecord(&row, stamp.clock);
    }
    const double buildSeconds = double(clock.nsecsElapsed()) / 1e9;

    // Theirs: the same rows, read before the clock starts.
    QFile file(dir.filePath(QStringLiteral("rows.jsonl")));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    const auto optional = [](const std::optional<double>& v) {
        return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
    };
    for (const LedgerRecord& r : written) {
        const QJsonArray row{ledgerTimeText(r.timeUtc),
                             r.utcOffsetSeconds,
                             r.toolVersion,
                             r.station,
                             r.operatorName,
                             r.command,
                             r.profileName,
                             r.profileSha256,
                             r.serial,
                             r.systemPath,
                             r.valuesBefore,
                             r.valuesSent,
                             r.valuesReadBack,
                             optional(r.calibrationCoefficient),
                             optional(r.shuntCurrent),
                             optional(r.resistance),
                             r.result,
                             r.message,
                             newLedgerRowId()}; // as the ledger gives each new row
        file.write(QJsonDocument(row).toJson(QJsonDocument::Compact) + '\n');
    }
    if (!file.flush())
        return 1;
    file.close();
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral(KORL_LEDGERWRITE_PY), theirs,
                                             file.fileName(), QString::number(group)});
    if (!python.waitForFinished(600000) || python.exitCode() != 0) {
        std::fprintf(stderr, "python3: %s\n", python.readAllStandardError().constData());
        return 1;
    }
    const double theirSeconds = python.readAllStandardOutput().trimmed().toDouble();

    std::printf(
        "ledger rows, %d in transactions of %d, SQLite on the disk (WAL, synchronous FULL)\n", rows,
        group);
    std::printf("  ours (rows built and written): %8.0f rows/s\n", rows / ourSeconds);
    std::printf("  Python sqlite3 (inserts only): %8.0f rows/s\n", rows / theirSeconds);
    std::printf("  ours / Python: %.2f; building the rows alone takes %.0f %% of ours\n",
                theirSeconds / ourSeconds, 100 * buildSeconds / ourSeconds);
    return 0;
}
