// The ledger over SQLite and, when KORL_TEST_PG names a server, PostgreSQL: records round-trip
// whole, queries filter, writers in two processes lose nothing, old ledgers are migrated and
// newer ones left alone, a ledger that cannot be written says so; export as CSV and JSON.
#include "AccountName.h"
#include "CsvCell.h"
#include "Ledger.h"
#include "LedgerExport.h"
#include "LedgerSchema.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUuid>

#ifndef _WIN32
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// Runs two Qt Test classes from one program: one works on real ledgers, the other on the text
// functions around them, such as addresses, exports and account names. Database tests run once per
// backend, each from a fresh address set by init(), and check results both through Ledger and
// through a separate raw connection. Started with WriterSwitch, the same program is a child writer
// instead and runs no tests. The metatype declared here lets the test tables carry whole records
// through QVariant, as addColumn and QFETCH do.
Q_DECLARE_METATYPE(LedgerRecord)

namespace {

// Shared by twoProcessesWritingLoseNothing(), which passes it to the child, and main(), which
// looks for it. It has to stay the first argument, followed by address, station and count.
const char* const WriterSwitch = "--write-records";

// Text that is not an ISO date gives an invalid QDateTime, with no error. LedgerFilter reads an
// invalid time as no bound, so a mistyped date in a test row widens the filter silently.
QDateTime utc(const char* text) {
    return QDateTime::fromString(QLatin1String(text), Qt::ISODateWithMs);
}

// Every field is set, with values that break careless storage: SQL text and a semicolon in the
// profile name, an apostrophe in the operator, and a message with a line break, quotes and an
// emoji outside the 16-bit range. The offset is negative and not whole hours: -3 h 30 min is
// -10800 - 1800 = -12600 s. exportsCsvAndJson() spells these values out, so a change here has to
// be repeated there.
LedgerRecord fullRecord() {
    LedgerRecord r;
    r.timeUtc = utc("2024-03-05T07:08:09.123Z");
    r.utcOffsetSeconds = -3 * 3600 - 30 * 60;
    r.toolVersion = QStringLiteral("1.0.7.15");
    r.station = QStringLiteral("Линия 2, стенд «Б»");
    r.operatorName = QStringLiteral("o'brien");
    r.command = QStringLiteral("profile apply");
    r.profileName = QStringLiteral("насос; DROP TABLE ledger_records;--.json");
    r.profileSha256 = sha256Hex("profile bytes");
    r.serial = QStringLiteral("KR-000123");
    r.systemPath = QStringLiteral("/dev/hidraw3");
    r.valuesBefore = QStringLiteral(R"({"address":1,"run":"00:30:00"})");
    r.valuesSent = QStringLiteral(R"({"address":17,"run":"01:02:03"})");
    r.valuesReadBack = QStringLiteral(R"({"address":17,"run":"01:02:03"})");
    r.calibrationCoefficient = 1.0 / 3.0;
    r.shuntCurrent = 2.5e-3;
    r.resistance = 0.1;
    r.result = QString::fromLatin1(LedgerResult::Passed);
    r.message = QStringLiteral("строка 1\nстрока 2 \"в кавычках\" 🙂");
    return r;
}

// A small record for tests that care about order and filtering. The calibration values, profile
// and paths stay unset, and the UTC offset keeps its default of 0, which the CSV test expects to
// see.
LedgerRecord record(const QString& serial, const char* time, const char* result,
                    const QString& message = QString()) {
    LedgerRecord r;
    r.timeUtc = utc(time);
    r.station = QStringLiteral("st");
    r.operatorName = QStringLiteral("op");
    r.toolVersion = QStringLiteral("1");
    r.command = QStringLiteral("set");
    r.serial = serial;
    r.result = QString::fromLatin1(result);
    r.message = message;
    return r;
}

// The filter tests give each record a message of its own, so this list shows both which rows came
// back and in what order.
QStringList messages(const QList<LedgerRecord>& rows) {
    QStringList out;
    for (const LedgerRecord& r : rows)
        out << r.message;
    return out;
}

// A second, plain connection to the same database, for fixtures and for checking behind the
// ledger's back.
class RawDatabase {
public:
    // Qt keeps connections in a registry by name, and several of these objects can live at once
    // beside the ledger's own connection, hence the random name. An address that cannot be parsed
    // ends the whole run through qFatal, while a database that does not open is only remembered:
    // callers check isOpen().
    explicit RawDatabase(const QString& addressText)
        : m_name(QStringLiteral("raw-") + QUuid::createUuid().toString()) {
        LedgerAddress address;
        QString error;
        if (!parseLedgerAddress(addressText, &address, &error))
            qFatal("bad address");
        const bool sqlite = address.kind == LedgerAddress::Kind::SQLite;
        QSqlDatabase db = QSqlDatabase::addDatabase(
            sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), m_name);
        if (sqlite) {
            db.setDatabaseName(address.path);
        } else {
            db.setHostName(address.host);
            // The port is -1 when the address names none, and then the driver's own default stays
            // in force.
            if (address.port > 0)
                db.setPort(address.port);
            db.setUserName(address.user);
            db.setDatabaseName(address.database);
        }
        m_open = db.open();
        // PostgreSQL sends a notice when DROP TABLE IF EXISTS finds no table, which happens at the
        // start of a test on an empty server. Raising the level keeps those out of the test log.
        if (m_open && !sqlite)
            exec(QStringLiteral("SET client_min_messages = warning"));
        m_dialect = sqlite ? LedgerDialect::SQLite : LedgerDialect::PostgreSQL;
    }
    ~RawDatabase() {
        {
            // The handle lives in a block of its own because removeDatabase() complains of a
            // connection still in use while any QSqlDatabase for it exists. The false keeps Qt
            // from reopening a closed connection just to close it.
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    bool isOpen() const { return m_open; }
    LedgerDialect dialect() const { return m_dialect; }
    // Runs one statement and returns whether it worked; a failure is also printed with its SQL,
    // since the QVERIFY around the call shows only the expression. Without values the text goes to
    // the server directly, which also lets PostgreSQL take two statements in one string, as
    // readsWithoutWriting() needs. With values, each is bound to the next question mark in order.
    bool exec(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        if (values.isEmpty()) { // PostgreSQL prepares no DDL
            const bool ok = q.exec(sql);
            if (!ok)
                qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
            return ok;
        }
        bool ok = q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        // After a failed prepare nothing is executed, so lastError() still tells what was wrong
        // with the statement.
        ok = ok && q.exec();
        if (!ok)
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return ok;
    }
    // Gives the first column of the first row, or an invalid QVariant when the query fails or
    // finds no row. Tests use both readings: toInt() turns the invalid value into 0, and isValid()
    // being false shows that a table does not exist. No warning is printed, because a failing
    // query can be the expected outcome.
    QVariant value(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        return q.exec(sql) && q.next() ? q.value(0) : QVariant();
    }

private:
    QString m_name;
    bool m_open = false;
    // Handed to ledgerMigration() so that fixtures build old tables in the SQL of the backend
    // under test.
    LedgerDialect m_dialect = LedgerDialect::SQLite;
};

// The child process of the concurrent-writers test: N records of one station.
int writeRecords(const QString& address, const QString& station, int count) {
    QString error;
    std::unique_ptr<Ledger> ledger = Ledger::open(address, &error);
    if (!ledger) {
        qCritical("%s", qPrintable(error));
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        LedgerRecord r;
        r.station = station;
        r.command = QStringLiteral("set");
        // Station and number make the serial unique over both processes, ST1-0 to ST1-149 and
        // ST2-0 to ST2-149 for a count of 150. The parent counts the distinct serials.
        r.serial = QStringLiteral("%1-%2").arg(station).arg(i);
        r.result = QString::fromLatin1(LedgerResult::Passed);
        if (!ledger->record(r, &error)) {
            qCritical("%s", qPrintable(error));
            return 1;
        }
    }
    return 0;
}

// Root passes over permission bits, so tests that rely on a read-only file are skipped for it,
// while the test that gives files to another user can run only as root.
bool runningAsRoot() {
#ifndef _WIN32
    return geteuid() == 0;
#else
    return false;
#endif
}

} // namespace

// For each row of initTestCase_data(), Qt Test runs each test function, with init() before and
// cleanup() after every data row. A test therefore starts with m_address naming a ledger without
// tables, opens it through openLedger() or Ledger directly, and uses RawDatabase to prepare or
// inspect what Ledger should not see prepared. Functions ending in _data must not use m_address or
// postgres(), which init() sets for the row being run.
class TestLedger : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();
    void cleanup();

    void roundTripsEveryField_data();
    void roundTripsEveryField();
    void fillsStationOperatorVersionAndTime();
    void recordsSeveralAllOrNone();
    void rowsAfterOthersKeepTheirOwnValues();
    void filters_data();
    void filters();
    void lastPassed_data();
    void lastPassed();
    void twoProcessesWritingLoseNothing();
    void migratesSchemaOne();
    void refusesNewerSchemaUntouched();
    void lockedLedgerFailsLoudly();
    void unwritableFileFailsLoudly_data();
    void unwritableFileFailsLoudly();
    void readsWithoutWriting_data();
    void readsWithoutWriting();
    void refusesOtherUsersFiles_data();
    void refusesOtherUsersFiles();
    void refusesDatabaseThatIsNotALedger();

private:
    bool postgres() const { return m_postgres; }
    std::unique_ptr<Ledger> openLedger(int busyTimeoutMs = Ledger::DefaultBusyTimeoutMs);

    // The folder lasts as long as the test object, so SQLite files from earlier tests stay beside
    // the current one until the run ends. Random names keep them apart.
    QTemporaryDir m_dir;
    QString m_address; // a fresh, empty ledger for each test
    bool m_postgres = false;
};

// Global data: QFETCH_GLOBAL in init() reads the row. The postgresql row is present even without a
// server, so the log shows its tests as skipped instead of leaving them out.
void TestLedger::initTestCase_data() {
    QTest::addColumn<QString>("backend");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgresql") << QStringLiteral("postgresql");
}

// Decides the backend before the test body runs. A skip or a failure here keeps the body from
// running, so tests need not check again that a server was named.
void TestLedger::init() {
    QVERIFY(m_dir.isValid());
    QFETCH_GLOBAL(QString, backend);
    m_postgres = backend == QLatin1String("postgresql");
    if (!postgres()) {
        // Only the name is made here. The file does not exist until something opens it, so a test
        // may let Ledger create it or build an older ledger in it first.
        m_address = m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".sqlite");
        return;
    }
    // All PostgreSQL tests share the one database this variable names, and its ledger tables are
    // dropped before and after each of them. It has to be a scratch database, and two runs against
    // it at the same time would remove each other's tables.
    m_address = qEnvironmentVariable("KORL_TEST_PG");
    if (m_address.isEmpty())
        QSKIP("KORL_TEST_PG names no PostgreSQL server");
    RawDatabase raw(m_address);
    QVERIFY(raw.isOpen());
    // Both tables go together. A version row left without its records table, or the other way
    // round, would make the next ledger start from a state that no test prepared.
    QVERIFY(raw.exec(QStringLiteral("DROP TABLE IF EXISTS ledger_records, ledger_schema")));
}

// When init() skips for want of a server, the address is empty. An empty address parses as the
// default SQLite ledger, so without the second condition RawDatabase would open the ledger of the
// account running the tests.
void TestLedger::cleanup() {
    // Leave the server empty for whoever runs next.
    if (postgres() && !m_address.isEmpty()) {
        RawDatabase raw(m_address);
        raw.exec(QStringLiteral("DROP TABLE IF EXISTS ledger_records, ledger_schema"));
    }
}

// Prints why opening failed, since QVERIFY(ledger) in the callers would report only a null
// pointer. The timeout is how long a write waits for another program's lock;
// lockedLedgerFailsLoudly() shortens it.
std::unique_ptr<Ledger> TestLedger::openLedger(int busyTimeoutMs) {
    QString error;
    std::unique_ptr<Ledger> ledger = Ledger::open(m_address, &error, busyTimeoutMs);
    if (!ledger)
        qWarning("%s", qPrintable(error));
    return ledger;
}

void TestLedger::roundTripsEveryField_data() {
    QTest::addColumn<LedgerRecord>("written");
    QTest::newRow("every field") << fullRecord();
    // The same record with each optional part taken away: clear() makes texts null and reset()
    // leaves numbers unset. A column that came back as 0 instead of unset would fail the
    // comparison.
    LedgerRecord bare = fullRecord();
    bare.profileName.clear();
    bare.profileSha256.clear();
    bare.systemPath.clear();
    bare.valuesBefore.clear();
    bare.valuesSent.clear();
    bare.valuesReadBack.clear();
    bare.calibrationCoefficient.reset();
    bare.shuntCurrent.reset();
    bare.resistance.reset();
    bare.message.clear();
    bare.result = QString::fromLatin1(LedgerResult::NotConfirmed);
    QTest::newRow("no profile, values or calibration") << bare;
    // Numbers that a narrower column would spoil. 1e-300 becomes 0 in single precision, and
    // 123456789.125 would come back as 123456792, while a double holds it exactly. The offset of
    // 14 h is 50400 s.
    LedgerRecord extremes = fullRecord();
    extremes.calibrationCoefficient = -0.0;
    extremes.shuntCurrent = 1e-300;
    extremes.resistance = 123456789.125;
    extremes.utcOffsetSeconds = 14 * 3600;
    QTest::newRow("extreme numbers") << extremes;
}

void TestLedger::roundTripsEveryField() {
    QFETCH(LedgerRecord, written);
    auto ledger = openLedger();
    QVERIFY(ledger);
    QString error;
    QVERIFY2(ledger->record(written, &error), qPrintable(error));
    QList<LedgerRecord> rows;
    QVERIFY2(ledger->query({}, &rows, &error), qPrintable(error));
    QCOMPARE(rows.size(), 1);
    QVERIFY(rows[0].id > 0);
    // The database gives out the id, so it is copied into the expected record before the whole is
    // compared.
    LedgerRecord expected = written;
    expected.id = rows[0].id;
    // These fields are compared one by one first because QCOMPARE prints both values. The
    // comparison of whole records at the end covers the remaining fields but can say only that
    // something differs.
    QCOMPARE(rows[0].timeUtc, expected.timeUtc);
    QCOMPARE(rows[0].calibrationCoefficient, expected.calibrationCoefficient);
    QCOMPARE(rows[0].shuntCurrent, expected.shuntCurrent);
    QCOMPARE(rows[0].resistance, expected.resistance);
    QCOMPARE(rows[0].message, expected.message);
    QVERIFY(rows[0] == expected);
}

// Rows of units finished together share a transaction: every field of each kept, in order,
// and a batch holding one bad row writes none of them.
void TestLedger::recordsSeveralAllOrNone() {
    auto ledger = openLedger();
    QVERIFY(ledger);
    LedgerRecord first = fullRecord();
    LedgerRecord second = fullRecord();
    second.serial = QStringLiteral("000102");
    second.calibrationCoefficient.reset();
    // One second later, so that the time order of query() fixes which row is rows[0] and which is
    // rows[1].
    second.timeUtc = first.timeUtc.addSecs(1);
    QString error;
    QVERIFY2(ledger->recordAll({first, second}, &error), qPrintable(error));
    QList<LedgerRecord> rows;
    QVERIFY2(ledger->query({}, &rows, &error), qPrintable(error));
    QCOMPARE(rows.size(), 2);
    first.id = rows[0].id;
    second.id = rows[1].id;
    QVERIFY(rows[0] == first);
    QVERIFY(rows[1] == second);

    // An empty result makes the ledger refuse the row. The good record stands before it in the
    // batch, so a writer that stored rows as it went would leave three rows instead of two.
    LedgerRecord bad = fullRecord();
    bad.result.clear();
    QVERIFY(!ledger->recordAll({fullRecord(), bad}, &error));
    QVERIFY2(error.contains(ledger->displayName()), qPrintable(error));
    QVERIFY(ledger->query({}, &rows, &error));
    QCOMPARE(rows.size(), 2);
}

// Rows written one after another through the same ledger, in one transaction and in several:
// each keeps its own values, a NULL where it has none (not the empty text, nor the value of the
// row before) and an empty text where it has one.
void TestLedger::rowsAfterOthersKeepTheirOwnValues() {
    auto ledger = openLedger();
    QVERIFY(ledger);
    LedgerRecord full = fullRecord();
    // A QStringLiteral of no characters is empty but not null, while clear() below makes a null
    // string. The two compare equal in Qt and differ in the database, which is what the NULL check
    // at the end looks at.
    LedgerRecord empty = fullRecord();
    empty.profileName = QStringLiteral("");
    empty.message = QStringLiteral("");
    LedgerRecord bare = empty;
    bare.profileName.clear();
    bare.message.clear();
    bare.calibrationCoefficient.reset();
    bare.shuntCurrent.reset();
    // Zero, not unset: a stored 0 has to come back as a value, next to two numbers of the same row
    // that come back as none.
    bare.resistance = 0.0;
    bare.utcOffsetSeconds = 0;
    bare.timeUtc = full.timeUtc.addMSecs(1);
    bare.serial = QStringLiteral("KR-000124");
    // The order brings each kind of row after a different one: bare after empty, full after bare,
    // bare after full, bare after itself. A value left bound from the row before would show up in
    // a row that has none. The list is written twice, as one batch and then record by record,
    // which makes 14 rows.
    const QList<LedgerRecord> written = {full, empty, bare, full, bare, bare, empty};
    QString error;
    QVERIFY2(ledger->recordAll(written, &error), qPrintable(error));
    for (const LedgerRecord& r : written)
        QVERIFY2(ledger->record(r, &error), qPrintable(error));

    QList<LedgerRecord> rows;
    QVERIFY2(ledger->query({}, &rows, &error), qPrintable(error));
    QCOMPARE(rows.size(), 2 * written.size());
    // The bare rows are one millisecond later than the others, so the query returns them last.
    // Sorting by id brings back the order of writing, which the comparison by index depends on.
    std::sort(rows.begin(), rows.end(),
              [](const LedgerRecord& a, const LedgerRecord& b) { return a.id < b.id; });
    RawDatabase raw(m_address);
    QVERIFY(raw.isOpen());
    for (int i = 0; i < rows.size(); ++i) {
        // The second half repeats the list: row 9 is compared with written[2], since 9 % 7 = 2.
        LedgerRecord expected = written[i % written.size()];
        expected.id = rows[i].id;
        QVERIFY2(rows[i] == expected, qPrintable(QString::number(i)));
        QCOMPARE(rows[i].resistance, expected.resistance);
        // A row read back has no NULL text, only an empty one: the database tells them apart.
        const auto isNull = [&](const char* column) {
            // The id picks a single row, so the count is 1 when the column is NULL there and 0
            // when it holds any text, even an empty one. Column names cannot be bound as values,
            // so they are put into the text; they come from the literals below.
            return raw.value(QStringLiteral("SELECT COUNT(*) FROM ledger_records WHERE id = %1 "
                                            "AND %2 IS NULL")
                                 .arg(rows[i].id)
                                 .arg(QLatin1String(column)))
                       .toInt() == 1;
        };
        QCOMPARE(isNull("profile_name"), expected.profileName.isNull());
        QCOMPARE(isNull("message"), expected.message.isNull());
    }
}

void TestLedger::fillsStationOperatorVersionAndTime() {
    auto ledger = openLedger();
    QVERIFY(ledger);
    // Station, operator, version and time are left unset on purpose, and the ledger has to supply
    // them. Command and result have no default and must be given.
    LedgerRecord r;
    r.command = QStringLiteral("calibrate");
    r.result = QString::fromLatin1(LedgerResult::Failed);
    // The lower bound has one millisecond of slack. With the upper bound taken after the query,
    // the stored time must fall within the duration of the test.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    QString error;
    QVERIFY2(ledger->record(r, &error), qPrintable(error));
    QList<LedgerRecord> rows;
    QVERIFY(ledger->query({}, &rows, &error));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].station, defaultStationName());
    QCOMPARE(rows[0].operatorName, defaultOperatorName());
    QVERIFY(!rows[0].toolVersion.isEmpty());
    QVERIFY(rows[0].timeUtc >= before && rows[0].timeUtc <= QDateTime::currentDateTimeUtc());
    QCOMPARE(rows[0].utcOffsetSeconds, QDateTime::currentDateTime().offsetFromUtc());

    // A record without command or result is refused, not written half-empty.
    r.result.clear();
    QVERIFY(!ledger->record(r, &error));
    QVERIFY(error.contains(ledger->displayName()));
    QVERIFY(ledger->query({}, &rows, &error));
    QCOMPARE(rows.size(), 1);
}

void TestLedger::filters_data() {
    QTest::addColumn<LedgerFilter>("filter");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("count"); // what count() says: the rows kept, `newest` aside
    // A null pointer gives an invalid time, which means no bound on that side. In the same way an
    // empty serial or result does not filter, and newest 0 sets no limit.
    const auto f = [](const QString& serial, const char* since, const char* until,
                      const char* result, qsizetype newest = 0) {
        LedgerFilter filter;
        filter.serial = serial;
        filter.since = since ? utc(since) : QDateTime();
        filter.until = until ? utc(until) : QDateTime();
        filter.result = QString::fromLatin1(result);
        filter.newest = newest;
        return filter;
    };
    QTest::newRow("everything, in time order")
        << LedgerFilter() << QStringList{"a1", "b1", "a2", "a3", "b2"} << 5;
    QTest::newRow("serial") << f("A", nullptr, nullptr, "") << QStringList{"a1", "a2", "a3"} << 3;
    // In a LIKE comparison this would match each serial. No rows shows that the serial is compared
    // as plain text.
    QTest::newRow("serial is not a pattern") << f("%", nullptr, nullptr, "") << QStringList{} << 0;
    // Record a2 lies exactly on midnight of 2 May and b1 one millisecond before it. This row must
    // keep a2 and the next one must drop it, so two neighbouring periods that share a bound count
    // each record once.
    QTest::newRow("since is inclusive")
        << f("", "2024-05-02T00:00:00.000Z", nullptr, "") << QStringList{"a2", "a3", "b2"} << 3;
    QTest::newRow("until is exclusive")
        << f("", nullptr, "2024-05-02T00:00:00.000Z", "") << QStringList{"a1", "b1"} << 2;
    QTest::newRow("result") << f("", nullptr, nullptr, "failed") << QStringList{"b1", "a3"} << 2;
    // Each condition removes something: the serial drops the B rows, the start at noon drops a1 of
    // 10:00, and the end drops a3, which had failed anyway. Only a2 is left.
    QTest::newRow("all at once") << f("A", "2024-05-01T12:00:00.000Z", "2024-05-03T00:00:00.000Z",
                                      "passed")
                                 << QStringList{"a2"} << 1;
    // The newest rows the other filters keep, still in time order.
    QTest::newRow("newest two") << f("", nullptr, nullptr, "", 2) << QStringList{"a3", "b2"} << 5;
    QTest::newRow("newest of a serial")
        << f("A", nullptr, nullptr, "", 2) << QStringList{"a2", "a3"} << 3;
    // The limit applies after the other filters: the end of the period leaves a1 and b1, and the
    // newest one of these is b1. Taking the newest row first would give b2, which the period then
    // removes. The count stays 2 because it disregards the limit.
    QTest::newRow("newest of a day")
        << f("", nullptr, "2024-05-02T00:00:00.000Z", "", 1) << QStringList{"b1"} << 2;
    QTest::newRow("more newest than there are")
        << f("", nullptr, nullptr, "failed", 9) << QStringList{"b1", "a3"} << 2;
}

void TestLedger::filters() {
    QFETCH(LedgerFilter, filter);
    QFETCH(QStringList, expected);
    QFETCH(int, count);
    auto ledger = openLedger();
    QVERIFY(ledger);
    QString error;
    // Written out of time order: the query sorts.
    for (const LedgerRecord& r : {record("B", "2024-05-03T08:00:00.000Z", "passed", "b2"),
                                  record("A", "2024-05-01T10:00:00.000Z", "passed", "a1"),
                                  record("B", "2024-05-01T23:59:59.999Z", "failed", "b1"),
                                  record("A", "2024-05-02T00:00:00.000Z", "passed", "a2"),
                                  record("A", "2024-05-03T07:00:00.000Z", "failed", "a3")})
        QVERIFY2(ledger->record(r, &error), qPrintable(error));
    QList<LedgerRecord> rows;
    QVERIFY2(ledger->query(filter, &rows, &error), qPrintable(error));
    QCOMPARE(messages(rows), expected);
    qint64 total = -1;
    QVERIFY2(ledger->count(filter, &total, &error), qPrintable(error));
    QCOMPARE(total, qint64(count));

    // One at a time, the same rows; the receiver's false stops the reading there, no error.
    QStringList streamed;
    // Returns true after the first row and false after the second, so forEach() must call it no
    // more than twice. Rows that the filter limits to fewer than two end the reading by
    // themselves, and mid(0, 2) then gives the whole expected list.
    const auto firstTwo = [&](const LedgerRecord& r) {
        streamed << r.message;
        return streamed.size() < 2;
    };
    QVERIFY2(ledger->forEach(filter, firstTwo, &error), qPrintable(error));
    QCOMPARE(streamed, expected.mid(0, 2));
    // Breaking off a read must not leave the ledger busy: a write through the same object right
    // afterwards has to succeed.
    QVERIFY2(ledger->record(record("C", "2024-05-04T00:00:00.000Z", "passed", "c1"), &error),
             qPrintable(error));
}

void TestLedger::lastPassed_data() {
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("expected"); // message of the record found, empty for none
    QTest::newRow("newest passed, a later failure ignored") << "A"
                                                            << "a-newest-pass";
    QTest::newRow("only failures") << "B"
                                   << "";
    QTest::newRow("unknown serial") << "C"
                                    << "";
    // Put into the SQL text unescaped, this serial would close the quote and match each row, so a
    // record would be found. Bound as a value it matches nothing.
    QTest::newRow("quote in serial") << "A' OR '1'='1"
                                     << "";
}

void TestLedger::lastPassed() {
    QFETCH(QString, serial);
    QFETCH(QString, expected);
    auto ledger = openLedger();
    QVERIFY(ledger);
    QString error;
    // The newest passed record is written before an older one, so taking the last one inserted
    // would give a-middle. A search that looked at the newest record of any result would meet
    // a-fail.
    for (const LedgerRecord& r :
         {record("A", "2024-05-01T10:00:00.000Z", "passed", "a-old"),
          record("A", "2024-05-03T10:00:00.000Z", "passed", "a-newest-pass"),
          record("A", "2024-05-02T10:00:00.000Z", "passed", "a-middle"),
          record("A", "2024-05-04T10:00:00.000Z", "failed", "a-fail"),
          record("B", "2024-05-04T10:00:00.000Z", "failed", "b-fail")})
        QVERIFY2(ledger->record(r, &error), qPrintable(error));
    std::optional<LedgerRecord> found;
    // Finding nothing is not an error: the call returns true and leaves the optional empty. The
    // comparison below turns that into an empty text, which none of the records has as its
    // message.
    QVERIFY2(ledger->lastPassed(serial, &found, &error), qPrintable(error));
    QCOMPARE(found ? found->message : QString(), expected);
}

void TestLedger::twoProcessesWritingLoseNothing() {
    // Both open a ledger that does not exist yet, so they also race to create its tables.
    constexpr int PerStation = 150;
    QProcess stations[2];
    const QStringList names = {QStringLiteral("ST1"), QStringLiteral("ST2")};
    for (int i = 0; i < 2; ++i) {
        // The child's stderr goes straight to this program's, so the reason for a refused write
        // appears in the log beside the failed exit code.
        stations[i].setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Starts this same executable. With the program name the child sees five arguments, the
        // number main() requires before it acts as a writer.
        stations[i].start(
            QCoreApplication::applicationFilePath(),
            {QLatin1String(WriterSwitch), m_address, names[i], QString::number(PerStation)});
    }
    // Both children are running before the first wait begins; waiting inside the loop above would
    // make them write one after the other. Each wait is limited to 120 s, so a deadlock fails the
    // test instead of hanging it.
    for (QProcess& station : stations) {
        QVERIFY(station.waitForFinished(120000));
        QCOMPARE(station.exitStatus(), QProcess::NormalExit);
        QCOMPARE(station.exitCode(), 0);
    }
    auto ledger = openLedger();
    QVERIFY(ledger);
    QList<LedgerRecord> rows;
    QString error;
    QVERIFY(ledger->query({}, &rows, &error));
    QSet<QString> serials;
    for (const LedgerRecord& r : rows)
        serials.insert(r.serial);
    // The number of rows shows that nothing was lost or doubled, 2 * 150 = 300. The number of
    // distinct serials shows that no record stands in the place of another.
    QCOMPARE(rows.size(), 2 * PerStation);
    QCOMPARE(serials.size(), 2 * PerStation);
}

void TestLedger::migratesSchemaOne() {
    {
        // A ledger as the first release of the schema left it, with one record.
        RawDatabase raw(m_address);
        QVERIFY(raw.isOpen());
        for (const QString& statement : ledgerMigration(1, raw.dialect()))
            QVERIFY(raw.exec(statement));
        // The migration statements do not create the version table, so the fixture adds it with
        // the number 1. Ledger::open() reads that number to learn which migrations remain. The
        // block then closes the raw connection before the ledger opens.
        QVERIFY(raw.exec(QStringLiteral("CREATE TABLE ledger_schema (version INTEGER NOT NULL)")));
        QVERIFY(raw.exec(QStringLiteral("INSERT INTO ledger_schema (version) VALUES (1)")));
        QVERIFY(
            raw.exec(QStringLiteral("INSERT INTO ledger_records (time_utc, utc_offset_s, "
                                    "command, serial, result, message) VALUES (?, ?, ?, ?, ?, ?)"),
                     {"2023-01-02T03:04:05.006Z", 7200, "set", "OLD-1", "passed", "old"}));
    }
    auto ledger = openLedger();
    QVERIFY(ledger);
    QString error;
    // Carries calibration values, which the old row lacks. Writing it proves that the migrated
    // table has columns for them.
    LedgerRecord calibrated = fullRecord();
    QVERIFY2(ledger->record(calibrated, &error), qPrintable(error));
    QList<LedgerRecord> rows;
    QVERIFY(ledger->query({}, &rows, &error));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].serial, QStringLiteral("OLD-1"));
    QCOMPARE(rows[0].timeUtc, utc("2023-01-02T03:04:05.006Z"));
    QCOMPARE(rows[0].utcOffsetSeconds, 7200);
    // A record older than the calibration columns must read as having no value, not as zero.
    QVERIFY(!rows[0].calibrationCoefficient);
    QCOMPARE(rows[1].calibrationCoefficient, calibrated.calibrationCoefficient);
    QCOMPARE(rows[1].resistance, calibrated.resistance);
    RawDatabase raw(m_address);
    QCOMPARE(raw.value(QStringLiteral("SELECT MAX(version) FROM ledger_schema")).toInt(),
             LedgerSchemaVersion);
}

void TestLedger::refusesNewerSchemaUntouched() {
    const int future = LedgerSchemaVersion + 1;
    {
        RawDatabase raw(m_address);
        QVERIFY(raw.isOpen());
        QVERIFY(raw.exec(QStringLiteral("CREATE TABLE ledger_schema (version INTEGER NOT NULL)")));
        QVERIFY(
            raw.exec(QStringLiteral("INSERT INTO ledger_schema (version) VALUES (?)"), {future}));
        // Deliberately unlike a real ledger table, so code that tried to use it or add to it would
        // fail. The SELECT of its column at the end shows that the table was left in place.
        QVERIFY(raw.exec(QStringLiteral("CREATE TABLE ledger_records (id INTEGER, moved TEXT)")));
    }
    // Hashes the whole file, so any rewritten byte counts as a change, even one that no query
    // would show. PostgreSQL has no such file, and there the row count and the surviving column
    // have to do.
    const auto fileHash = [&] {
        QFile file(m_address);
        return file.open(QIODevice::ReadOnly)
                   ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                   : QByteArray();
    };
    const QByteArray before = postgres() ? QByteArray() : fileHash();

    QString error;
    QVERIFY(!Ledger::open(m_address, &error));
    QVERIFY2(error.contains(QStringLiteral("более новая версия")), qPrintable(error));
    QVERIFY2(error.contains(QString::number(future)), qPrintable(error));

    if (!postgres())
        QCOMPARE(fileHash(), before);
    RawDatabase raw(m_address);
    QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM ledger_schema")).toInt(), 1);
    QVERIFY(raw.exec(QStringLiteral("SELECT moved FROM ledger_records")));
}

void TestLedger::lockedLedgerFailsLoudly() {
    // The ledger is opened before the lock is taken, so it is record() that meets the lock and not
    // the creation of tables. With 300 ms the refusal comes soon.
    auto ledger = openLedger(300);
    QVERIFY(ledger);
    QString error;
    RawDatabase other(m_address);
    QVERIFY(other.isOpen());
    // On SQLite, BEGIN EXCLUSIVE takes the lock at once. On PostgreSQL, BEGIN locks nothing, so
    // the table is locked in a second step; its EXCLUSIVE mode stops inserts and still allows
    // plain reads.
    QVERIFY(other.exec(postgres() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN EXCLUSIVE")));
    if (postgres())
        QVERIFY(other.exec(QStringLiteral("LOCK TABLE ledger_records IN EXCLUSIVE MODE")));

    QVERIFY(!ledger->record(fullRecord(), &error));
    QVERIFY2(error.contains(ledger->displayName()), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("занят другой программой")), qPrintable(error));

    // The same Ledger object must work again once the lock is gone. The single row at the end
    // shows that the refused record was not kept and written later.
    QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
    QVERIFY2(ledger->record(fullRecord(), &error), qPrintable(error));
    QList<LedgerRecord> rows;
    QVERIFY(ledger->query({}, &rows, &error));
    QCOMPARE(rows.size(), 1);
}

void TestLedger::unwritableFileFailsLoudly_data() {
    QTest::addColumn<QString>("situation");
    // True for the rows that depend on permission bits, which do not bind root. The other two fail
    // for any account, because of what stands at the path.
    QTest::addColumn<bool>("needsPermissions");
    QTest::newRow("folder is a file") << "folder is a file" << false;
    QTest::newRow("path is a folder") << "path is a folder" << false;
    QTest::newRow("read-only file") << "read-only file" << true;
    QTest::newRow("read-only folder") << "read-only folder" << true;
}

void TestLedger::unwritableFileFailsLoudly() {
    QFETCH(QString, situation);
    QFETCH(bool, needsPermissions);
    if (postgres())
        QSKIP("files only");
    if (needsPermissions && runningAsRoot())
        QSKIP("root writes read-only files");
    const QString folder = m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    QVERIFY(QDir().mkpath(folder));
    QString path = folder + QStringLiteral("/ledger.sqlite");
    QString error;
    if (situation == QLatin1String("folder is a file")) {
        QFile blocker(folder + QStringLiteral("/not-a-folder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        path = blocker.fileName() + QStringLiteral("/ledger.sqlite");
    } else if (situation == QLatin1String("path is a folder")) {
        QVERIFY(QDir().mkpath(path));
    } else {
        // The ledger returned here is a temporary, closed at the end of the statement, so no
        // connection is open when the permissions change below.
        QVERIFY2(Ledger::open(path, &error), qPrintable(error)); // an existing, good ledger
        const QString target = situation == QLatin1String("read-only file") ? path : folder;
        // The execute bit lets the owner still enter the folder and reach the file in it. What is
        // refused is creating new files there, which SQLite does beside its database while
        // writing.
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::ExeOwner));
    }
    const auto ledger = Ledger::open(path, &error);
    // Restored before the checks, because a failing QVERIFY leaves the function at once and
    // QTemporaryDir could not remove files from a folder without write permission.
    if (situation == QLatin1String("read-only folder"))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!ledger);
    QVERIFY2(error.contains(path), qPrintable(error));
}

// Listing and export read a ledger that this account may not (or must not) write: nothing in
// it changes, not even an older schema, and a writer told no is told why.
void TestLedger::readsWithoutWriting_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("records");        // -1: refused
    QTest::addColumn<QString>("writerSays"); // what opening it for writing reports, if checked
    QTest::newRow("current schema") << "current" << 1 << "";
    QTest::newRow("schema one, not migrated") << "schema one" << 1 << "";
    QTest::newRow("empty database") << "empty" << 0 << "";
    QTest::newRow("newer schema") << "newer" << -1 << "";
    QTest::newRow("read-only file") << "read-only file" << 1 << "только для чтения";
    QTest::newRow("role that may only SELECT") << "select only" << 1 << "нет прав";
}

void TestLedger::readsWithoutWriting() {
    QFETCH(QString, situation);
    QFETCH(int, records);
    QFETCH(QString, writerSays);
    if (situation == QLatin1String("read-only file") && (postgres() || runningAsRoot()))
        QSKIP("a file's permissions, for a user they bind");
    if (situation == QLatin1String("select only") && !postgres())
        QSKIP("PostgreSQL roles only");
    // Roles belong to the whole server and not to one database, and this name is the same in each
    // run. That is why one left over is removed below before the role is created.
    const QString reader = QStringLiteral("korl_ledger_reader");
    QString address = m_address;
    {
        RawDatabase raw(m_address);
        QVERIFY(raw.isOpen());
        if (situation == QLatin1String("schema one")) {
            for (const QString& statement : ledgerMigration(1, raw.dialect()))
                QVERIFY(raw.exec(statement));
            QVERIFY(
                raw.exec(QStringLiteral("CREATE TABLE ledger_schema (version INTEGER NOT NULL)")));
            QVERIFY(raw.exec(QStringLiteral("INSERT INTO ledger_schema (version) VALUES (1)")));
            QVERIFY(raw.exec(QStringLiteral("INSERT INTO ledger_records (time_utc, utc_offset_s, "
                                            "command, serial, result) VALUES (?, ?, ?, ?, ?)"),
                             {"2023-01-02T03:04:05.006Z", 0, "set", "OLD-1", "passed"}));
        } else if (situation == QLatin1String("newer")) {
            QVERIFY(
                raw.exec(QStringLiteral("CREATE TABLE ledger_schema (version INTEGER NOT NULL)")));
            QVERIFY(raw.exec(QStringLiteral("INSERT INTO ledger_schema (version) VALUES (?)"),
                             {LedgerSchemaVersion + 1}));
            QVERIFY(raw.exec(QStringLiteral("CREATE TABLE ledger_records (id INTEGER)")));
        } else if (situation != QLatin1String("empty")) {
            // Reached for a current schema, a read-only file and the SELECT-only role: each starts
            // from a ledger of today's schema with one record. The writer closes at the end of
            // this branch, before permissions or grants change.
            auto writer = openLedger();
            QVERIFY(writer);
            QString error;
            QVERIFY2(writer->record(fullRecord(), &error), qPrintable(error));
        }
        if (situation == QLatin1String("select only")) {
            // A run that was interrupted can leave the role behind. PostgreSQL refuses to drop a
            // role that still holds privileges, so DROP OWNED goes first.
            if (raw.value(QStringLiteral("SELECT COUNT(*) FROM pg_roles WHERE rolname = '%1'")
                              .arg(reader))
                    .toInt())
                QVERIFY(raw.exec(QStringLiteral("DROP OWNED BY %1; DROP ROLE %1").arg(reader)));
            // The server's own password for this run (base64: nothing to quote).
            QVERIFY(raw.exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'")
                                 .arg(reader, qEnvironmentVariable("PGPASSWORD"))));
            QVERIFY(raw.exec(
                QStringLiteral("GRANT SELECT ON ledger_records, ledger_schema TO %1").arg(reader)));
            // The same server and database under another user name. From here on, an address that
            // differs from m_address also tells the guard below that there is a role to remove.
            QUrl url(m_address);
            url.setUserName(reader);
            address = url.toString();
        }
    }
    // A guard and not plain code at the end, because a failing check returns early and would leave
    // the role on the server. It connects as the original user.
    const auto dropReader = qScopeGuard([&] {
        if (address != m_address) {
            RawDatabase raw(m_address);
            raw.exec(QStringLiteral("DROP OWNED BY %1").arg(reader));
            raw.exec(QStringLiteral("DROP ROLE %1").arg(reader));
        }
    });
    if (situation == QLatin1String("read-only file"))
        QVERIFY(QFile::setPermissions(m_address,
                                      QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const auto fileHash = [&] {
        QFile file(m_address);
        return file.open(QIODevice::ReadOnly)
                   ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                   : QByteArray();
    };
    const auto schema = [&] {
        RawDatabase raw(m_address);
        // Gives an invalid value when there is no version table, as in the empty database.
        // Comparing it before and after therefore also shows that reading created no tables.
        return raw.value(QStringLiteral("SELECT MAX(version) FROM ledger_schema"));
    };
    // Taken after the fixture is complete and before the first open, so any difference at the end
    // comes from the ledger calls in between.
    const QByteArray hashBefore = postgres() ? QByteArray() : fileHash();
    const QVariant schemaBefore = schema();

    QString error;
    {
        auto ledger = Ledger::openForReading(address, &error);
        if (records < 0) {
            QVERIFY(!ledger);
            QVERIFY2(error.contains(QStringLiteral("более новая версия")), qPrintable(error));
        } else {
            QVERIFY2(ledger, qPrintable(error));
            QList<LedgerRecord> rows;
            QVERIFY2(ledger->query({}, &rows, &error), qPrintable(error));
            QCOMPARE(rows.size(), records);
            // The table's newest rows and their count read an older schema's columns alike.
            LedgerFilter newest;
            // No situation holds more than one record, so the newest single row must be the same
            // list as all rows.
            newest.newest = 1;
            QList<LedgerRecord> newestRows;
            QVERIFY2(ledger->query(newest, &newestRows, &error), qPrintable(error));
            QCOMPARE(newestRows, rows);
            qint64 total = -1;
            QVERIFY2(ledger->count({}, &total, &error), qPrintable(error));
            QCOMPARE(total, qint64(records));
            std::optional<LedgerRecord> last;
            // For an empty ledger, value(0) gives a default record instead of reading past the
            // end. The search then runs with an empty serial and has to find nothing.
            QVERIFY2(ledger->lastPassed(rows.value(0).serial, &last, &error), qPrintable(error));
            QCOMPARE(bool(last), records > 0);
            if (situation == QLatin1String("schema one"))
                QVERIFY(rows[0].serial == QLatin1String("OLD-1") && !rows[0].resistance);
            else if (records > 0)
                QCOMPARE(rows[0].resistance, fullRecord().resistance);
            // A ledger opened for reading refuses to write even when the account could have
            // written, as in the row with a current schema.
            QVERIFY(!ledger->record(fullRecord(), &error));
            QVERIFY2(error.contains(ledger->displayName()), qPrintable(error));
        }
    }
    if (!writerSays.isEmpty()) {
        QVERIFY(!Ledger::open(address, &error));
        QVERIFY2(error.contains(writerSays), qPrintable(error));
        // Missing rights must not be reported as a ledger in use by another program, the message
        // lockedLedgerFailsLoudly() expects: waiting would never help here.
        QVERIFY2(!error.contains(QStringLiteral("занят")), qPrintable(error));
    }
    if (!postgres())
        QCOMPARE(fileHash(), hashBefore);
    QCOMPARE(schema(), schemaBefore);
}

// In a sticky world-writable folder another user's ledger, link to one, or file beside one
// (a -wal SQLite would replay into it) is theirs: neither written nor read. Our own links are
// followed.
void TestLedger::refusesOtherUsersFiles_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("named"); // in the message; empty: opens
    QTest::newRow("another user's ledger") << "file"
                                           << "другого пользователя";
    QTest::newRow("another user's link to our ledger") << "link"
                                                       << "символическая ссылка";
    QTest::newRow("another user's -wal") << "-wal"
                                         << "-wal";
    QTest::newRow("another user's -shm") << "-shm"
                                         << "-shm";
    QTest::newRow("our own link, in a sticky folder") << "own link"
                                                      << "";
}

void TestLedger::refusesOtherUsersFiles() {
#ifdef _WIN32
    QSKIP("POSIX owners and sticky folders");
#else
    QFETCH(QString, situation);
    QFETCH(QString, named);
    if (postgres())
        QSKIP("files only");
    if (!runningAsRoot())
        QSKIP("giving a file to another user needs root");
    // The number need not belong to an account: lchown takes plain ids, and what counts is that it
    // differs from root, who runs this test.
    constexpr uid_t Other = 65534;
    const QString shared = m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    QVERIFY(QDir().mkpath(shared));
    // Set in a separate step because the rights of a folder made by mkpath() are cut down by the
    // process's umask, while chmod sets them exactly.
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
    const QString ours = m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    QString path = shared + QStringLiteral("/ledger.sqlite");
    QString error;
    // lchown changes the owner of a link itself, where chown would follow it and give away the
    // ledger behind it. The row with another user's link needs the link to be theirs and the
    // target still ours.
    const auto owned = [&](const QString& file) {
        return ::lchown(QFile::encodeName(file).constData(), Other, Other) == 0;
    };
    if (situation == QLatin1String("link") || situation == QLatin1String("own link")) {
        QVERIFY2(Ledger::open(ours, &error), qPrintable(error));
        QVERIFY(QFile::link(ours, path));
        if (situation == QLatin1String("link"))
            QVERIFY(owned(path));
    } else {
        QVERIFY2(Ledger::open(path, &error), qPrintable(error));
        if (situation == QLatin1String("file")) {
            QVERIFY(owned(path));
        } else {
            // For these rows the situation is also the suffix, so the file is named
            // ledger.sqlite-wal or ledger.sqlite-shm, the names SQLite looks for beside the
            // database. It stays empty: its owner alone has to cause the refusal.
            QFile companion(path + situation);
            QVERIFY(companion.open(QIODevice::WriteOnly));
            companion.close();
            QVERIFY(owned(companion.fileName()));
        }
    }
    if (named.isEmpty()) {
        auto ledger = Ledger::open(path, &error);
        QVERIFY2(ledger, qPrintable(error));
        QVERIFY2(ledger->record(fullRecord(), &error), qPrintable(error));
        // Closes the ledger opened through the link. Reading then goes through the real path,
        // which proves that the record reached the file behind the link and that no new file took
        // the link's place.
        ledger.reset();
        QList<LedgerRecord> rows;
        ledger = Ledger::openForReading(ours, &error);
        QVERIFY2(ledger && ledger->query({}, &rows, &error), qPrintable(error));
        QCOMPARE(rows.size(), 1);
        return;
    }
    QVERIFY(!Ledger::open(path, &error));
    QVERIFY2(error.contains(path) && error.contains(named), qPrintable(error));
    // Reading is refused as firmly as writing, with the same two facts in the message: the path
    // and what is wrong with it.
    QVERIFY(!Ledger::openForReading(path, &error));
    QVERIFY2(error.contains(path) && error.contains(named), qPrintable(error));
#endif
}

// Another program's database given as the ledger is left as it is; an empty one becomes one.
void TestLedger::refusesDatabaseThatIsNotALedger() {
    RawDatabase raw(m_address);
    QVERIFY(raw.isOpen());
    QVERIFY(raw.exec(QStringLiteral("CREATE TABLE korl_test_notes (note TEXT)")));
    // cleanup() drops only the ledger's own tables, so on the shared PostgreSQL database this one
    // would remain and make the following tests fail as not a ledger. Being declared after raw,
    // the guard runs while that connection still exists.
    const auto dropNotes =
        qScopeGuard([&] { raw.exec(QStringLiteral("DROP TABLE IF EXISTS korl_test_notes")); });
    QVERIFY(raw.exec(QStringLiteral("INSERT INTO korl_test_notes (note) VALUES ('keep')")));
    QString error;
    QVERIFY(!Ledger::open(m_address, &error));
    QVERIFY2(error.contains(QStringLiteral("не журнал")), qPrintable(error));
    QVERIFY(!Ledger::openForReading(m_address, &error));
    QVERIFY2(error.contains(QStringLiteral("не журнал")), qPrintable(error));
    QCOMPARE(raw.value(QStringLiteral("SELECT note FROM korl_test_notes")).toString(),
             QStringLiteral("keep"));
    // The query fails because the table does not exist, and value() then gives an invalid
    // QVariant. An empty table would give a valid 0, so this shows that neither attempt to open
    // created one.
    QVERIFY(!raw.value(QStringLiteral("SELECT COUNT(*) FROM ledger_records")).isValid());
}

// What needs no database: addresses, rows as CSV and JSON, and who the operator is.
class TestLedgerText : public QObject {
    Q_OBJECT

private slots:
    void parsesAddresses_data();
    void parsesAddresses();
    void refusesPasswordsWithoutRepeatingThem_data();
    void refusesPasswordsWithoutRepeatingThem();
    void csvCells_data();
    void csvCells();
    void exportsCsvAndJson();
    void csvExportShowsNamesPlain();
#ifndef _WIN32
    void operatorIsTheLoginNameNotUser();
    void operatorUnderSudo_data();
    void operatorUnderSudo();
#endif
};

void TestLedgerText::parsesAddresses_data() {
    QTest::addColumn<QString>("text");
    // The LedgerAddress kind as a number, or -1 for an address that must be refused.
    // parsesAddresses() does not read the other columns of a refused row.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("database");
    const int sqlite = int(LedgerAddress::Kind::SQLite);
    const int pg = int(LedgerAddress::Kind::PostgreSQL);
    QTest::newRow("default") << "" << sqlite << defaultLedgerPath() << ""
                             << "" << -1 << "";
    QTest::newRow("file") << "line 2.sqlite" << sqlite << "line 2.sqlite"
                          << ""
                          << "" << -1 << "";
    QTest::newRow("sqlite: file") << "sqlite:/srv/l.db" << sqlite << "/srv/l.db"
                                  << ""
                                  << "" << -1 << "";
    QTest::newRow("tcp") << "postgresql://line@db.local:5433/korl" << pg << ""
                         << "line"
                         << "db.local" << 5433 << "korl";
    QTest::newRow("postgres://") << "postgres://line@db/korl" << pg << ""
                                 << "line"
                                 << "db" << -1 << "korl";
    // With no host before the slash, the host parameter names the socket's folder and ends up in
    // the host field. The port parameter is read in the same way.
    QTest::newRow("socket") << "postgresql://line@/korl?host=/run/postgresql&port=5440" << pg << ""
                            << "line"
                            << "/run/postgresql" << 5440 << "korl";
    QTest::newRow("no database") << "postgresql://line@db/" << -1 << ""
                                 << ""
                                 << "" << -1 << "";
    // A parameter the parser does not know makes the whole address invalid. It is neither ignored
    // nor passed on to the server.
    QTest::newRow("unknown option")
        << "postgresql://line@db/korl?options=-csearch_path%3Dx" << -1 << ""
        << ""
        << "" << -1 << "";
    QTest::newRow("relative socket") << "postgresql://line@/korl?host=tmp" << -1 << ""
                                     << ""
                                     << "" << -1 << "";
    QTest::newRow("odbc without source") << "odbc:" << -1 << ""
                                         << ""
                                         << "" << -1 << "";
}

void TestLedgerText::parsesAddresses() {
    QFETCH(QString, text);
    QFETCH(int, kind);
    LedgerAddress address;
    QString error;
    const bool ok = parseLedgerAddress(text, &address, &error);
    // A refused address has to come with a reason. Its fields are not compared, since nothing is
    // promised about them after a failure.
    QCOMPARE(ok, kind >= 0);
    if (!ok) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QCOMPARE(int(address.kind), kind);
    QTEST(address.path, "path");
    QTEST(address.user, "user");
    QTEST(address.host, "host");
    QTEST(address.port, "port");
    QTEST(address.database, "database");
}

void TestLedgerText::refusesPasswordsWithoutRepeatingThem_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("in the user part") << "postgresql://line:Sekr3t@db/korl";
    QTest::newRow("empty user, password") << "postgresql://:Sekr3t@db/korl";
    QTest::newRow("as a parameter") << "postgresql://line@db/korl?password=Sekr3t";
    QTest::newRow("odbc PWD") << "odbc:DSN=korl;UID=line;PWD=Sekr3t";
    QTest::newRow("odbc password") << "odbc:DSN=korl; Password = Sekr3t";
    // Malformed otherwise too: the message about what is wrong must not quote the address.
    QTest::newRow("bad port") << "postgresql://line:Sekr3t@db:99999/korl";
    // The marker text is repeated after the space, so a message that quoted only the part behind
    // the break would still be caught.
    QTest::newRow("space in the password") << "postgresql://line:Sek r3t Sekr3t@db/korl";
    QTest::newRow("broken escape in the password") << "postgresql://line:Sekr3t%ZZ@db/korl";
}

void TestLedgerText::refusesPasswordsWithoutRepeatingThem() {
    QFETCH(QString, text);
    QString error;
    // Goes through Ledger::open() and not the parser alone, so the text checked is the one a
    // caller would show. It must name PGPASSWORD as the other way to give a password and must not
    // contain the marker.
    QVERIFY(!Ledger::open(text, &error));
    QVERIFY(error.contains(QStringLiteral("PGPASSWORD")));
    QVERIFY2(!error.contains(QStringLiteral("Sekr3t")), qPrintable(error));
}

void TestLedgerText::csvCells_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cell");
    QTest::newRow("plain") << "KR-1"
                           << "KR-1";
    QTest::newRow("empty") << ""
                           << "";
    // Two steps show here. The leading sign gets an apostrophe, so a spreadsheet takes the cell as
    // text; then the quotes inside force the cell into quotes, with each inner one doubled. The
    // apostrophe stands inside the outer quotes, as part of the text.
    QTest::newRow("formula") << "=HYPERLINK(\"x\")"
                             << "\"'=HYPERLINK(\"\"x\"\")\"";
    QTest::newRow("plus") << "+7 900"
                          << "'+7 900";
    QTest::newRow("minus") << "-1"
                           << "'-1";
    QTest::newRow("at") << "@SUM(A1)"
                        << "'@SUM(A1)";
    // Leading spaces and tabs do not hide the sign. The apostrophe goes before them and the blanks
    // themselves are kept.
    QTest::newRow("spaces and tabs first") << " \t=1"
                                           << "' \t=1";
    QTest::newRow("tab first") << "\tx"
                               << "'\tx";
    // A carriage return at the start needs both measures: the apostrophe, as for a tab, and the
    // quotes, as for any line break. A tab alone needs no quotes.
    QTest::newRow("carriage return first") << "\rx"
                                           << "\"'\rx\"";
    QTest::newRow("sign later") << "a=1-2"
                                << "a=1-2";
    QTest::newRow("comma") << "a,b"
                           << "\"a,b\"";
    // A Russian-locale spreadsheet splits at ";": the piece after it would be a cell of its own.
    QTest::newRow("semicolon") << "a;b"
                               << "\"a;b\"";
    // The cell begins with a letter, so it gets no apostrophe. The quotes keep the semicolon from
    // splitting off the formula.
    QTest::newRow("formula after a semicolon") << "a;=HYPERLINK(\"x\")"
                                               << "\"a;=HYPERLINK(\"\"x\"\")\"";
    QTest::newRow("line break") << "a\r\nb"
                                << "\"a\r\nb\"";
    QTest::newRow("quotes") << "say \"hi\""
                            << "\"say \"\"hi\"\"\"";
    QTest::newRow("Cyrillic") << "Стенд 1"
                              << "Стенд 1";
}

void TestLedgerText::csvCells() {
    QFETCH(QString, text);
    QTEST(csvCell(text), "cell");
}

void TestLedgerText::exportsCsvAndJson() {
    LedgerRecord full = fullRecord();
    full.id = 7;
    // Text that does not parse as JSON. The CSV shows it as it is, and the JSON export has to fall
    // back to a string where the other two value fields become objects.
    full.valuesReadBack = QStringLiteral("not json");
    LedgerRecord bare = record(QStringLiteral("=2+2"), "2024-05-01T10:00:00.000Z", "failed",
                               QStringLiteral("нет ответа"));
    bare.id = 8;

    const QByteArray csv = ledgerToCsv({full, bare});
    // Rows end in CR LF, while the line break inside the message stays a bare LF within its
    // quotes. The offset -12600 begins with a minus and has no apostrophe: numbers are not
    // defused, only texts such as the serial =2+2. Unset fields leave nothing between their
    // commas.
    const QByteArray expected =
        "id,time_utc,utc_offset_s,tool_version,station,operator,command,profile,profile_sha256,"
        "serial,path,values_before,values_sent,values_read_back,calibration_coefficient,"
        "shunt_current,resistance,result,message\r\n"
        "7,2024-03-05T07:08:09.123Z,-12600,1.0.7.15,\"Линия 2, стенд «Б»\",o'brien,"
        "profile apply,\"насос; DROP TABLE ledger_records;--.json\"," +
        sha256Hex("profile bytes").toUtf8() +
        ",KR-000123,/dev/hidraw3,\"{\"\"address\"\":1,\"\"run\"\":\"\"00:30:00\"\"}\","
        "\"{\"\"address\"\":17,\"\"run\"\":\"\"01:02:03\"\"}\",not json,"
        "0.3333333333333333,0.0025,0.1,passed,"
        "\"строка 1\nстрока 2 \"\"в кавычках\"\" 🙂\"\r\n"
        "8,2024-05-01T10:00:00.000Z,0,1,st,op,set,,,'=2+2,,,,,,,,failed,нет ответа\r\n";
    // Compared as text so that a failure prints readable Cyrillic and not escaped bytes.
    QCOMPARE(QString::fromUtf8(csv), QString::fromUtf8(expected));

    // Written a row at a time, yet byte for byte the one document Qt writes of the same records.
    for (const QList<LedgerRecord>& rows : {QList<LedgerRecord>{}, {full}, {full, bare}}) {
        QJsonArray whole;
        for (const LedgerRecord& row : rows)
            whole.append(ledgerRecordToJson(row));
        // QJsonObject keeps its keys sorted, so their order here does not matter, but the exporter
        // has to write the same sorted order. Lists of none, one and two records cover the empty
        // array and the comma between elements.
        const QJsonObject expected{{"format", "korl-ledger"}, {"version", 1}, {"records", whole}};
        QCOMPARE(ledgerToJson(rows), QJsonDocument(expected).toJson(QJsonDocument::Indented));
    }

    const QJsonObject document = QJsonDocument::fromJson(ledgerToJson({full, bare})).object();
    QCOMPARE(document.value("format").toString(), QStringLiteral("korl-ledger"));
    const QJsonArray records = document.value("records").toArray();
    QCOMPARE(records.size(), 2);
    const QJsonObject first = records[0].toObject();
    QCOMPARE(first.value("id").toInteger(), 7);
    QCOMPARE(first.value("operator").toString(), full.operatorName);
    QCOMPARE(first.value("values_sent").toObject().value("address").toInt(), 17);
    QCOMPARE(first.value("values_read_back").toString(), QStringLiteral("not json"));
    // Exact equality is intended: the number has to be written with enough digits to read back as
    // the same double.
    QCOMPARE(first.value("calibration_coefficient").toDouble(), 1.0 / 3.0);
    QCOMPARE(first.value("message").toString(), full.message);
    const QJsonObject second = records[1].toObject();
    QCOMPARE(second.value("serial").toString(), QStringLiteral("=2+2")); // JSON needs no defusing
    // isNull() is true only for a key that is present with the value null. A missing key would be
    // undefined and an empty text would be a string, and both would fail here.
    QVERIFY(second.value("values_before").isNull());
    QVERIFY(second.value("resistance").isNull());
    QCOMPARE(second.value("time_utc").toString(), QStringLiteral("2024-05-01T10:00:00.000Z"));
}

// Names stored as they came (a host's, a login's, a profile file's, a module's) reach a terminal
// through `ledger --csv`: shown replaced, never raw.
void TestLedgerText::csvExportShowsNamesPlain() {
    LedgerRecord row = record(QStringLiteral("K\x1b[31m7"), "2024-05-01T10:00:00.000Z", "passed",
                              QStringLiteral("ok"));
    row.station = QStringLiteral("s\x1b]0;title\x07");
    row.operatorName = QStringLiteral("o\u202Egnp.exe");
    row.profileName = QStringLiteral("p\nq.json");
    // QStringLiteral takes its length from the literal, so the zero character and the text after
    // it are part of the path.
    row.systemPath = QStringLiteral("/dev/hid\0raw");
    const QString csv = QString::fromUtf8(ledgerToCsv({row}));
    // The line feed is not in this list because each CSV row ends with one. The one in the profile
    // name is covered below, where its replacement is expected.
    for (const QChar raw : {QChar(0x1B), QChar(0x07), QChar(0x202E), QChar(0)})
        QVERIFY2(!csv.contains(raw), qPrintable(csv));
    // Each control character is replaced by one U+FFFD and the text around it stays. What remains
    // of the escape sequence, such as [31m, is then ordinary text.
    for (const char* shown : {"s\uFFFD]0;title\uFFFD", "o\uFFFDgnp.exe", "p\uFFFDq.json",
                              "K\uFFFD[31m7", "/dev/hid\uFFFDraw"})
        QVERIFY2(csv.contains(QString::fromUtf8(shown)), shown);
}

#ifndef _WIN32
// $USER is anyone's to set (and names root under sudo): the operator is the real user's login.
void TestLedgerText::operatorIsTheLoginNameNotUser() {
    // The order must match the names in the guard below, which puts the values back by index.
    const QByteArray saved[] = {qgetenv("USER"), qgetenv("LOGNAME"), qgetenv("SUDO_USER"),
                                qgetenv("SUDO_UID")};
    const auto restore = qScopeGuard([&] {
        const char* names[] = {"USER", "LOGNAME", "SUDO_USER", "SUDO_UID"};
        // A null value means that the variable was not set, so it is removed again and not left
        // behind as an empty one.
        for (int i = 0; i < 4; ++i)
            saved[i].isNull() ? qunsetenv(names[i]) : qputenv(names[i], saved[i]);
    });
    qputenv("USER", "impostor");
    qputenv("LOGNAME", "impostor");
    // Removed so that the result depends on the real uid alone, even when the tests themselves are
    // run through sudo.
    qunsetenv("SUDO_USER");
    qunsetenv("SUDO_UID");
    const passwd* entry = getpwuid(getuid());
    QVERIFY(entry);
    QCOMPARE(defaultOperatorName(), QString::fromLocal8Bit(entry->pw_name));
    // The second half: with both variables missing the name must still be found, so they are not
    // needed even as a source.
    qunsetenv("USER");
    qunsetenv("LOGNAME");
    QCOMPARE(defaultOperatorName(), QString::fromLocal8Bit(entry->pw_name));
}

void TestLedgerText::operatorUnderSudo_data() {
    QTest::addColumn<uint>("uid");
    QTest::addColumn<QString>("sudoUser");
    QTest::addColumn<QString>("sudoUid");
    QTest::addColumn<QString>("expected");
    // Looked up and not assumed, since the account with uid 0 can have another name.
    const QString root = QString::fromLocal8Bit(getpwuid(0)->pw_name);
    QTest::newRow("no sudo") << 0u << QString() << QString() << root;
    QTest::newRow("sudo by alice") << 0u << "alice"
                                   << "1000"
                                   << "alice";
    // What counts is that SUDO_UID differs from the uid in use, not that the uid is root's: here
    // 1000 differs from 1, so alice is named. In the row with SUDO_UID 0 and uid 0 they agree, and
    // the sudo variables are disregarded.
    QTest::newRow("sudo -u another user by alice") << 1u << "alice"
                                                   << "1000"
                                                   << "alice";
    QTest::newRow("SUDO_USER without SUDO_UID") << 0u << "alice" << QString() << root;
    QTest::newRow("sudo left in a shell of the same user") << 0u << "alice"
                                                           << "0" << root;
    // Without a passwd entry the uid itself is the name. This one is above 2147483647, so treating
    // it as a signed int would print a negative number.
    QTest::newRow("no passwd entry") << 3999999999u << QString() << QString() << "3999999999";
}

void TestLedgerText::operatorUnderSudo() {
    QFETCH(uint, uid);
    QFETCH(QString, sudoUser);
    QFETCH(QString, sudoUid);
    QTEST(accountNameOf(uid, sudoUser, sudoUid), "expected");
}
#endif

// Whether the command line names one of `test`'s functions (NAME or NAME:ROW).
bool named(const QObject& test, int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // An argument such as filters:serial is cut at the first colon, and the brackets make it
        // the signature that indexOfSlot() looks up. Arguments that begin with a dash are options
        // and are not counted as names.
        const QByteArray name = QByteArray(argv[i]).split(':').first() + "()";
        if (argv[i][0] != '-' && test.metaObject()->indexOfSlot(name.constData()) >= 0)
            return true;
    }
    return false;
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Checked before any test object exists, so a child only writes its records and leaves. The
    // application object above comes first because Qt loads its database drivers as plugins.
    if (argc == 5 && qstrcmp(argv[1], WriterSwitch) == 0)
        return writeRecords(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                            QByteArray(argv[4]).toInt());
    // Both classes run, unless the command line picks functions of one of them.
    TestLedgerText text;
    TestLedger database;
    const bool pickText = named(text, argc, argv);
    const bool pickDatabase = named(database, argc, argv);
    int failures = 0;
    // With nothing named both conditions hold and both classes run. With a function of one class
    // named, only that class runs, so the other is not handed a name it does not know.
    if (pickText || !pickDatabase)
        failures += QTest::qExec(&text, argc, argv);
    if (pickDatabase || !pickText)
        failures += QTest::qExec(&database, argc, argv);
    // The failures of both classes are added up, so the exit code is 0 only when neither reported
    // one.
    return failures;
}

#include "tst_ledger.moc"
