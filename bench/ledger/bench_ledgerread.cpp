// What reading a large ledger costs: `korlctl ledger` as a table (what it shows by default, and
// with --serial, --since and --result filters, as a station PC is asked), --csv and --json, and
// `ledger export` to .csv and .json, run in-process over a SQLite ledger of N rows spread over
// the 30 days before now, in a temporary folder. For each: the wall time, the time until the
// first row reached standard output, the peak growth of the resident memory and the bytes
// written. The goals: memory flat in the number of rows (at most 100 MB for 500 000), the first
// row at once, and the table's views within a second for a month of a station's rows (100 000).
//
//   bench_ledgerread [--rows N]
#include "BenchArguments.h"
#include "Korlctl.h"
#include "Ledger.h"
#include "ResidentMemory.h"
#include "SimulatedBackend.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

const char Usage[] =
    "usage: bench_ledgerread [--rows N]\n"
    "Fills a temporary SQLite ledger with N (500000) rows over the last 30 days and prints the\n"
    "wall time, the time to the first row and the peak resident memory growth of `korlctl\n"
    "ledger` (the table as it is shown by default and with --serial and --since, --csv, --json)\n"
    "and `ledger export` (.csv, .json) over it.\n";

// Standard output that keeps nothing: it counts the bytes and notes when the first came.
class Sink : public QIODevice {
public:
    explicit Sink(const QElapsedTimer& clock) : m_clock(clock) { open(QIODevice::WriteOnly); }
    qint64 bytes() const { return m_bytes; }
    double firstMs() const { return m_firstMs; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override {
        if (size > 0 && m_firstMs < 0)
            m_firstMs = double(m_clock.nsecsElapsed()) / 1e6;
        m_bytes += size;
        return size;
    }

private:
    const QElapsedTimer& m_clock;
    qint64 m_bytes = 0;
    double m_firstMs = -1;
};

// The rows' serials: K0000000, K0000001, ...
QString serialOf(int row) {
    return QStringLiteral("K%1").arg(row, 7, 10, QLatin1Char('0'));
}

// Rows as a station writes them: a profile applied, its values before, sent and read back, evenly
// spread over the 30 days before `end`.
bool fill(const QString& path, int rows, const QDateTime& end) {
    QString error;
    if (!Ledger::open(path, &error)) { // the tables
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    bool ok = false;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-fill"));
        db.setDatabaseName(path);
        QSqlQuery q(db);
        ok = db.open() && q.exec(QStringLiteral("BEGIN")) &&
             q.prepare(QStringLiteral(
                 "INSERT INTO ledger_records (time_utc, utc_offset_s, tool_version, station, "
                 "operator_name, command, profile_name, profile_sha256, serial, system_path, "
                 "values_before, values_sent, values_read_back, calibration_coefficient, "
                 "shunt_current, resistance, result, message) "
                 "VALUES (?, 10800, '1.4.0', 'СТЕНД-3', 'Иванов И. И.', 'profile apply', "
                 "'line.json', "
                 "'9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08', ?, ?, "
                 "?, ?, ?, ?, NULL, NULL, 'passed', '')"));
        const QString before = QStringLiteral(
            R"({"settings":{"address":1,"run":"00:30:00","sleep":"00:10:00","sleepMode":"timer",)"
            R"("speed":9600,"threshold":10000},"wake":{"lamp":false,"out24v":false,"relay":false,)"
            R"("rs232":false}})");
        const QString sent = QStringLiteral(
            R"({"settings":{"address":9,"run":"01:00:00","sleep":"00:05:00","sleepMode":"modbus",)"
            R"("speed":19200,"threshold":11000},"wake":{"lamp":true,"out24v":false,"relay":true,)"
            R"("rs232":true}})");
        const qint64 monthMs = qint64(30) * 24 * 3600 * 1000;
        const QDateTime start = end.toUTC().addMSecs(-monthMs);
        for (int i = 0; ok && i < rows; ++i) {
            q.bindValue(0, start.addMSecs(monthMs * i / rows)
                               .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")));
            q.bindValue(1, serialOf(i));
            q.bindValue(2, QStringLiteral("/dev/hidraw%1").arg(i % 8));
            q.bindValue(3, before);
            q.bindValue(4, sent);
            q.bindValue(5, sent);
            q.bindValue(6, 1000.0 + i % 100);
            ok = q.exec();
        }
        ok = ok && q.exec(QStringLiteral("COMMIT"));
        if (!ok)
            std::fprintf(stderr, "filling the ledger: %s\n", qPrintable(q.lastError().text()));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-fill"));
    return ok;
}

} // namespace

int main(int argc, char* argv[]) {
    const int rows = BenchArguments(argc, argv, Usage, {QStringLiteral("rows")})
                         .option(QStringLiteral("rows"), 500000);
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString ledger = dir.filePath(QStringLiteral("ledger.sqlite"));
    QElapsedTimer fillClock;
    fillClock.start();
    const QDateTime now = QDateTime::currentDateTime();
    if (!fill(ledger, rows, now))
        return 1;
    std::printf("%d rows filled in %.1f s, ledger %.1f MB\n", rows, fillClock.elapsed() / 1000.0,
                QFileInfo(ledger).size() / 1e6);
    if (!resetPeakResident())
        std::printf("(the peak cannot be reset here: each growth is from the program's start)\n");

    struct Case {
        const char* name;
        QStringList args;
        QString file; // where an export goes; empty: standard output
    };
    const QString csv = dir.filePath(QStringLiteral("export.csv"));
    const QString json = dir.filePath(QStringLiteral("export.json"));
    // A day as --since takes it, a week back; a serial from the middle of the month.
    const QString weekAgo = now.date().addDays(-7).toString(Qt::ISODate);
    const QString serial = serialOf(rows / 2);
    const Case cases[] = {
        {"ledger (table)", {QStringLiteral("ledger")}, {}},
        {"ledger --all", {QStringLiteral("ledger"), QStringLiteral("--all")}, {}},
        {"ledger --serial", {QStringLiteral("ledger"), QStringLiteral("--serial"), serial}, {}},
        {"ledger --since 7 d", {QStringLiteral("ledger"), QStringLiteral("--since"), weekAgo}, {}},
        {"--serial --since",
         {QStringLiteral("ledger"), QStringLiteral("--serial"), serial, QStringLiteral("--since"),
          weekAgo},
         {}},
        // No row is failed: the newest view looks through every row for none.
        {"ledger --result",
         {QStringLiteral("ledger"), QStringLiteral("--result"), QStringLiteral("failed")},
         {}},
        {"ledger --json", {QStringLiteral("ledger"), QStringLiteral("--json")}, {}},
        {"ledger --csv", {QStringLiteral("ledger"), QStringLiteral("--csv")}, {}},
        {"ledger export .csv", {QStringLiteral("ledger"), QStringLiteral("export"), csv}, csv},
        {"ledger export .json", {QStringLiteral("ledger"), QStringLiteral("export"), json}, json},
    };
    SimulatedBackend backend;
    backend.setNotifications(false);
    std::printf("%-20s  %8s  %14s  %16s  %12s\n", "command", "wall ms", "first row ms",
                "peak growth MiB", "bytes");
    int failures = 0;
    for (const Case& c : cases) {
        QElapsedTimer clock;
        Sink out(clock);
        QString err;
        QTextStream outStream(&out), errStream(&err);
        outStream.setEncoding(QStringConverter::Utf8);
#ifdef __GLIBC__
        // What the case before freed goes back to the system, or this one would grow into it
        // unseen.
        malloc_trim(0);
#endif
        resetPeakResident();
        const long base = residentKiB();
        clock.start();
        int code;
        {
            korlctl::KorlctlContext context(backend, outStream, errStream);
            code = korlctl::runKorlctl(c.args + QStringList{QStringLiteral("--ledger"), ledger},
                                       context);
            outStream.flush();
        }
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        const double growthMiB = (peakResidentKiB() - base) / 1024.0;
        const qint64 bytes = c.file.isEmpty() ? out.bytes() : QFileInfo(c.file).size();
        // An export's file appears whole, at its rename: it has no first row to time.
        const QString first =
            c.file.isEmpty() ? QString::number(out.firstMs(), 'f', 1) : QStringLiteral("-");
        std::printf("%-20s  %8.1f  %14s  %16.1f  %12lld\n", c.name, seconds * 1000,
                    qPrintable(first), growthMiB, bytes);
        std::fflush(stdout);
        if (code != 0) {
            std::printf("  exit %d: %s\n", code, qPrintable(err));
            ++failures;
        }
        if (!c.file.isEmpty())
            QFile::remove(c.file);
    }
    return failures == 0 ? 0 : 1;
}
