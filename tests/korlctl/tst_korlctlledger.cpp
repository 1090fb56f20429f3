// korlctl's ledger over simulated modules: the row each changing command writes, a ledger that
// cannot be written (before anything is sent, and after modules were changed), and the ledger
// command's filters and formats.
#include "Commands.h"
#include "ExitCode.h"
#include "InProcessRun.h"
#include "Ledger.h"
#include "LedgerExport.h"
#include "LedgerRig.h"
#include "LedgerWriteLock.h"
#include "SimModules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace std::chrono_literals;
using namespace korlctl;

namespace {

// Adds reading the stored rows to LedgerRig, so that tests can check what a command left in the
// ledger apart from what it printed.
struct Rig : LedgerRig {
    using LedgerRig::LedgerRig;

    // Opens the ledger anew on each call, so it sees what has been stored by then. A failure only
    // warns and gives an empty list, which the callers' checks on the row count or contents then
    // catch.
    QList<LedgerRecord> rows(const LedgerFilter& filter = {}) const {
        QString error;
        const auto opened = Ledger::open(ledger(), &error);
        QList<LedgerRecord> found;
        if (!opened || !opened->query(filter, &found, &error))
            qWarning("%s", qPrintable(error));
        return found;
    }
};

// Follows a dotted path through nested objects: "settings.address" in {"settings":{"address":9}}
// gives first {"address":9}, then 9. A missing step gives an undefined value, because toObject()
// of anything but an object is an empty object.
QJsonValue at(QJsonValue value, const QString& path) {
    for (const QString& part : path.split(QLatin1Char('.')))
        value = value.toObject().value(part);
    return value;
}

// Text that is empty or not JSON parses to an empty object, so a number read from it is 0. The
// values expected in changesAreRecorded() are all nonzero and cannot be matched that way.
QJsonValue jsonAt(const QString& text, const QString& path) {
    return at(QJsonDocument::fromJson(text.toUtf8()).object(), path);
}

} // namespace

// Each test builds its own Rig, runs korlctl through rig.run(), and then checks the exit code, the
// printed text and the stored rows. Nothing is shared between tests or data rows, so they may run
// in any order.
class TestKorlctlLedger : public QObject {
    Q_OBJECT

private slots:
    // Each changing command writes one row per module with what was sent and read back.
    void changesAreRecorded_data() {
        QTest::addColumn<QString>("modules");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("field"); // a path into the values columns
        QTest::addColumn<double>("sent");
        QTest::addColumn<double>("coefficient"); // -1: no calibration columns
        QTest::addColumn<QStringList>("serials");

        QTest::newRow("set") << "serial=L1" << QStringList{"set", "address=12", "lamp=on"} << "set"
                             << "settings.address" << 12.0 << -1.0 << QStringList{"L1"};
        QTest::newRow("profile apply")
            << "serial=L1" << QStringList{"profile", "apply", "PROFILE"} << "profile apply"
            << "settings.address" << 9.0 << -1.0 << QStringList{"L1"};
        // One run over two modules must leave two rows, each with its own serial.
        QTest::newRow("profile apply --all")
            << "serial=L1;serial=L2" << QStringList{"profile", "apply", "PROFILE", "--all"}
            << "profile apply"
            << "settings.threshold" << 11000.0 << -1.0 << QStringList{"L1", "L2"};
        // The decimal comma in "75,5" must be read as 75.5. The coefficient column is filled for
        // this command too, with the module's own 1000, which a shunt calibration leaves as it
        // was.
        QTest::newRow("calibrate shunt")
            << "serial=L1,coef=1000" << QStringList{"calibrate", "shunt", "--current-max", "75,5"}
            << "calibrate shunt"
            << "calibration.shuntCurrentMax" << 75.5 << 1000.0 << QStringList{"L1"};
        QTest::newRow("calibrate coef")
            << "serial=L1" << QStringList{"calibrate", "coef", "1234"} << "calibrate coef"
            << "calibration.coef" << 1234.0 << 1234.0 << QStringList{"L1"};
        // The expected coefficient is the old one scaled by reference over load: 1000 * 1000 / 900
        // = 1111.1, kept as the whole number 1111.
        QTest::newRow("calibrate reference")
            << "serial=L1,coef=1000,load=900" << QStringList{"calibrate", "reference", "1000"}
            << "calibrate reference"
            << "calibration.coef" << 1111.0 << 1111.0 << QStringList{"L1"};
    }

    void changesAreRecorded() {
        QFETCH(QString, modules);
        QFETCH(QStringList, args);
        QFETCH(QString, command);
        QFETCH(QString, field);
        QFETCH(double, sent);
        QFETCH(double, coefficient);
        QFETCH(QStringList, serials);
        Rig rig(modules);
        const QString profile = rig.file(QStringLiteral("line.json"), Profile);
        // The data rows are built before the rig's folder exists, so they hold the word PROFILE,
        // and the real path is put in here. Arguments without the word stay as they are.
        args.replaceInStrings(QStringLiteral("PROFILE"), profile);
        const Result r = rig.run(args + QStringList{"--station", "S-7", "--operator", "ivanov"});
        QVERIFY2(r.code == 0, qPrintable(r.err));

        const QList<LedgerRecord> rows = rig.rows();
        QStringList recorded;
        for (const LedgerRecord& row : rows)
            recorded << row.serial;
        // The order in which the modules were handled is not checked, only that each has its row.
        recorded.sort();
        QCOMPARE(recorded, serials);
        for (const LedgerRecord& row : rows) {
            QCOMPARE(row.command, command);
            QCOMPARE(row.station, QStringLiteral("S-7"));
            QCOMPARE(row.operatorName, QStringLiteral("ivanov"));
            QCOMPARE(row.result, QString::fromLatin1(LedgerResult::Passed));
            QVERIFY(row.timeUtc.isValid() && !row.toolVersion.isEmpty());
            QVERIFY(!row.systemPath.isEmpty());
            QCOMPARE(jsonAt(row.valuesSent, field).toDouble(), sent);
            QCOMPARE(jsonAt(row.valuesReadBack, field).toDouble(), sent);
            // The starting value must differ from the one sent, or reading the sent value back
            // would not prove that the module changed.
            QVERIFY2(jsonAt(row.valuesBefore, field).toDouble() != sent,
                     qPrintable(row.valuesBefore));
            // An empty optional becomes -1, the data table's mark for commands that fill no
            // calibration columns.
            QCOMPARE(row.calibrationCoefficient.value_or(-1), coefficient);
            // The hash is compared with that of the bytes written to line.json, so it has to be
            // taken over the file's content as it stands. Commands that use no profile leave both
            // columns empty.
            if (command.startsWith(QLatin1String("profile"))) {
                QCOMPARE(row.profileName, QStringLiteral("line.json"));
                QCOMPARE(row.profileSha256, sha256Hex(Profile));
            } else {
                QVERIFY(row.profileName.isEmpty() && row.profileSha256.isEmpty());
            }
        }
    }

    // What was not done is recorded too: sent but not confirmed, and nothing sent at all.
    void rowsOfUnitsNotSetUp() {
        // U1 answers but ignores the settings command, so its old values are read back; F1 does
        // not answer at all. The number of CmdSettings is put in for %1.
        Rig rig(QStringLiteral("serial=U1,ignore=%1;serial=F1,silent").arg(int(CmdSettings)));
        const QString profile = rig.file(QStringLiteral("line.json"), Profile);
        const Result r = rig.run({"profile", "apply", profile, "--all"});
        // The exit code is that of the silent module, although U1 answered and ended with another
        // result.
        QCOMPARE(r.code, int(ExitNoAnswer));
        QCOMPARE(rig.rows().size(), 2);
        // The filter's first field is the serial, and the three empty ones restrict nothing.
        // value(0) gives a default record when no row matches, so a missing row fails the checks
        // below and does not index past the end.
        const LedgerRecord unconfirmed = rig.rows({QStringLiteral("U1"), {}, {}, {}}).value(0);
        QCOMPARE(unconfirmed.result, QString::fromLatin1(LedgerResult::NotConfirmed));
        QVERIFY2(unconfirmed.message.contains(QStringLiteral("settings.address")),
                 qPrintable(unconfirmed.message));
        // The address is still the module's 1, not the 9 that the profile sends.
        QCOMPARE(jsonAt(unconfirmed.valuesReadBack, QStringLiteral("settings.address")).toInt(), 1);
        const LedgerRecord failed = rig.rows({QStringLiteral("F1"), {}, {}, {}}).value(0);
        QCOMPARE(failed.result, QString::fromLatin1(LedgerResult::Failed));
        // A module that never answered has nothing to show before or after, so both columns are
        // empty and the message has to tell what happened.
        QVERIFY(failed.valuesBefore.isEmpty() && failed.valuesReadBack.isEmpty());
        QVERIFY(!failed.message.isEmpty());
    }

    // A ledger that cannot be opened or written refuses the command before anything is sent.
    void unwritableLedgerRefusesBeforeSending_data() {
        QTest::addColumn<QString>("ledger"); // LOCKED: the rig's ledger, held by another writer
        QTest::addColumn<QStringList>("args");
        // FOLDER, GARBAGE and LOCKED are replaced in the test by addresses within the rig's
        // folder; other values are passed as they are written.
        QTest::newRow("a folder, set") << "FOLDER" << QStringList{"set", "address=12", "-m", "L1"};
        QTest::newRow("not a database, profile apply --all")
            << "GARBAGE" << QStringList{"profile", "apply", "PROFILE", "--all"};
        QTest::newRow("no such folder, calibrate coef")
            << "/nonexistent/korl/ledger.sqlite"
            << QStringList{"calibrate", "coef", "1234", "-m", "L1"};
        // This row serves a second check as well: the word "secret" must not appear in the error
        // text.
        QTest::newRow("a password in the address, calibrate shunt")
            << "postgresql://line:secret@db/korl"
            << QStringList{"calibrate", "shunt", "--resistance", "0.002", "-m", "L2"};
        QTest::newRow("held by another writer, set")
            << "LOCKED" << QStringList{"set", "lamp=on", "-m", "L1"};
    }

    void unwritableLedgerRefusesBeforeSending() {
        QFETCH(QString, ledger);
        QFETCH(QStringList, args);
        Rig rig(QStringLiteral("serial=L1;serial=L2"));
        args.replaceInStrings(QStringLiteral("PROFILE"),
                              rig.file(QStringLiteral("line.json"), Profile));
        QString address = ledger;
        if (ledger == QLatin1String("FOLDER"))
            address = rig.dir.path();
        else if (ledger == QLatin1String("GARBAGE"))
            address = rig.file(QStringLiteral("notes.sqlite"), QByteArray(4096, 'x'));
        else if (ledger == QLatin1String("LOCKED"))
            address = rig.ledger();
        // Done before the lock is taken, so that the command meets an existing ledger that is
        // merely held, not one still to be created.
        if (ledger == QLatin1String("LOCKED"))
            QVERIFY(!rig.rows().size()); // creates it
        // Lives to the end of the test, so the lock is held during the whole of rig.run(). It
        // stays null for the other data rows.
        std::unique_ptr<LedgerWriteLock> holder;
        if (ledger == QLatin1String("LOCKED"))
            holder = std::make_unique<LedgerWriteLock>(address);
        const Result r = rig.run(args + QStringList{"--ledger", address});
        QCOMPARE(r.code, int(ExitBadInput));
        // The Russian text looked for means "nothing was sent"; the loop over the modules below
        // checks that it is true.
        QVERIFY2(r.err.contains(QStringLiteral("ничего не отправлено")), qPrintable(r.err));
        QVERIFY2(!r.err.contains(QStringLiteral("secret")), qPrintable(r.err));
        // Looks at both modules, also at the one the command was not meant for.
        for (const auto& module : rig.modules)
            QVERIFY(module->writtenReports().empty());
    }

    // The ledger fails after the modules were changed: exit 8, naming the units changed
    // without a row, while the units themselves keep the change.
    void ledgerFailingAfterChangesNamesUnits_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("named");
        QTest::newRow("set") << QStringList{"set", "address=12", "-m", "L1"} << QStringList{"L1"};
        QTest::newRow("profile apply --all")
            << QStringList{"profile", "apply", "PROFILE", "--all"} << QStringList{"L1", "L2"};
        QTest::newRow("calibrate coef")
            << QStringList{"calibrate", "coef", "1234", "-m", "L2"} << QStringList{"L2"};
    }

    void ledgerFailingAfterChangesNamesUnits() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, named);
        Rig rig(QStringLiteral("serial=L1;serial=L2"));
        args.replaceInStrings(QStringLiteral("PROFILE"),
                              rig.file(QStringLiteral("line.json"), Profile));
        std::unique_ptr<LedgerWriteLock> holder;
        // Takes the write lock the first time the rig calls the hook and keeps it, so later ledger
        // writes of the same run fail too. The pending rows checked below were therefore stored
        // before the first call, for --all those of both L1 and L2.
        rig.beforeLedgerWrite = [&] {
            if (!holder)
                holder = std::make_unique<LedgerWriteLock>(rig.ledger());
        };
        const Result r = rig.run(args);
        // Released before rows() opens the ledger, so that the test does not run into its own
        // lock.
        holder.reset();
        QCOMPARE(r.code, int(ExitNotRecorded));
        // The text looked for is the Russian word for the ledger.
        QVERIFY2(r.err.contains(QStringLiteral("журнал")), qPrintable(r.err));
        for (const QString& serial : named)
            QVERIFY2(r.err.contains(serial), qPrintable(r.err));
        // Each changed unit keeps the row written before it was touched: pending, with what it
        // was to be sent.
        const QList<LedgerRecord> rows = rig.rows();
        // One row for each changed unit and no more: a command for L1 alone leaves none for L2.
        QCOMPARE(rows.size(), named.size());
        for (const LedgerRecord& row : rows) {
            QVERIFY2(named.contains(row.serial), qPrintable(row.serial));
            QCOMPARE(row.result, QString(LedgerResult::Pending));
            QVERIFY(!row.valuesSent.isEmpty());
        }
        // rig.modules is in the order of the rig's description, so L1 has index 0 and L2 index 1.
        // For --all this looks at L1 only.
        const size_t changed = named.contains(QStringLiteral("L1")) ? 0 : 1;
        QVERIFY(!rig.modules[changed]->writtenReports().empty());
    }

    // `ledger` keeps what its filters ask for, in time order; days are local days and --until
    // takes in the whole of its day.
    void ledgerFilters_data() {
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<QStringList>("messages"); // each fixture row is named by its message
        QTest::newRow("none") << QStringList{} << QStringList{"a1", "b1", "a2", "a3"};
        QTest::newRow("serial") << QStringList{"--serial", "A"} << QStringList{"a1", "a2", "a3"};
        QTest::newRow("result") << QStringList{"--result", "failed"} << QStringList{"b1"};
        // The day starts at local midnight and has no upper end, so a3 at 00:30 on 03-03 is kept
        // along with a2.
        QTest::newRow("since a day")
            << QStringList{"--since", "2026-03-02"} << QStringList{"a2", "a3"};
        // b1 at 13:00 is kept only if the limit is the end of 03-01 and not its midnight, which
        // would leave no rows at all.
        QTest::newRow("until a day, inclusive")
            << QStringList{"--until", "2026-03-01"} << QStringList{"a1", "b1"};
        // Noon divides the first day: a1 at 07:00 falls out, b1 at 13:00 stays.
        QTest::newRow("since a time")
            << QStringList{"--since", "2026-03-01T12:00:00"} << QStringList{"b1", "a2", "a3"};
        // The filters narrow one another: serial A leaves a1, a2 and a3, and of these only a2 lies
        // within 03-02; it also passed.
        QTest::newRow("all at once")
            << QStringList{"--serial", "A",          "--since",  "2026-03-02",
                           "--until",  "2026-03-02", "--result", "passed"}
            << QStringList{"a2"};
        // Finding nothing is no error: the exit code is still 0 and the array is empty.
        QTest::newRow("no match") << QStringList{"--serial", "C"} << QStringList{};
    }

    void ledgerFilters() {
        QFETCH(QStringList, filters);
        QFETCH(QStringList, messages);
        // An empty description gives a rig without modules; the ledger command is run here with
        // none connected.
        Rig rig(QString{});
        fillLedger(rig);
        const Result r = rig.run(QStringList{"ledger", "--json"} + filters);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Written a row at a time, laid out as any --json document.
        QCOMPARE(r.out.toUtf8(),
                 QJsonDocument::fromJson(r.out.toUtf8()).toJson(QJsonDocument::Indented));
        // Not sorted before the comparison, so the time order of the output is tested as well.
        QStringList found;
        for (const QJsonValue& row : QJsonDocument::fromJson(r.out.toUtf8()).array())
            found << row.toObject().value(QStringLiteral("message")).toString();
        QCOMPARE(found, messages);
    }

    // --since and --until take the names of days relative to today beside dates: a day N days
    // back is that whole local day, as a date would be.
    void relativeDays_data() {
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<QStringList>("messages"); // each row named by how many days back it is
        QTest::newRow("since today") << QStringList{"--since", "today"} << QStringList{"0"};
        QTest::newRow("since yesterday")
            << QStringList{"--since", "yesterday"} << QStringList{"1", "0"};
        QTest::newRow("until yesterday, inclusive")
            << QStringList{"--until", "yesterday"} << QStringList{"8", "7", "1"};
        QTest::newRow("since 7 days back")
            << QStringList{"--since", "-7d"} << QStringList{"7", "1", "0"};
        // Written with "=", while the other rows give the value as a separate argument. Both forms
        // have to accept a value that starts with a dash like an option.
        QTest::newRow("-0d is today") << QStringList{"--since=-0d"} << QStringList{"0"};
        // The same day at both ends must select that whole day, not an empty span.
        QTest::newRow("a day back, both ends")
            << QStringList{"--since", "-8d", "--until", "-8d"} << QStringList{"8"};
        QTest::newRow("with a date")
            << QStringList{"--since", "-7d", "--until",
                           QDate::currentDate().addDays(-1).toString(Qt::ISODate)}
            << QStringList{"7", "1"};
    }

    void relativeDays() {
        QFETCH(QStringList, filters);
        QFETCH(QStringList, messages);
        Rig rig(QString{});
        QString error;
        const auto ledger = Ledger::open(rig.ledger(), &error);
        QVERIFY2(ledger, qPrintable(error));
        // At the day's first and last minutes, where an hour's slip would show.
        const QDate today = QDate::currentDate();
        for (const int back : {8, 7, 1, 0}) {
            LedgerRecord row;
            // Odd days back get 00:00:30 and even ones 23:59:30, which puts rows 8 and 7 only a
            // minute apart on either side of midnight. "--since -7d" has to cut between them,
            // keeping 7 and dropping 8; a limit that is off by an hour would keep or drop both.
            const QTime time = back % 2 ? QTime(0, 0, 30) : QTime(23, 59, 30);
            // Built in local time and then converted, because the filters count local days while
            // the record holds UTC.
            row.timeUtc = QDateTime(today.addDays(-back), time).toUTC();
            row.command = QStringLiteral("set");
            row.serial = QStringLiteral("A");
            row.result = QLatin1String(LedgerResult::Passed);
            row.message = QString::number(back);
            QVERIFY2(ledger->record(row, &error), qPrintable(error));
        }
        const Result r = rig.run(QStringList{"ledger", "--json"} + filters);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QStringList found;
        for (const QJsonValue& row : QJsonDocument::fromJson(r.out.toUtf8()).array())
            found << row.toObject().value(QStringLiteral("message")).toString();
        QCOMPARE(found, messages);
    }

    // The table shows the newest rows the filters keep, at most a screen or two of them, and how
    // many there are; --all shows every one, and --csv and --json always do.
    void tableShowsTheNewestRows_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("first"); // the first row shown
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("footer");
        // Of the 53 rows r00 to r52 the last 50 are shown, so r00, r01 and r02 are left out and
        // the first is r03.
        QTest::newRow("default") << QStringList{"ledger"} << "r03" << 50
                                 << "Записей: 53, показаны последние 50 (все: --all)";
        QTest::newRow("--all") << QStringList{"ledger", "--all"} << "r00" << 53 << "Записей: 53";
        // Without the failed r00 there are 52 rows, r01 to r52; leaving out the first two again
        // makes r03 the first shown.
        QTest::newRow("a filter that keeps more")
            << QStringList{"ledger", "--result", "passed"} << "r03" << 50
            << "Записей: 52, показаны последние 50 (все: --all)";
        // B has r01, r06 and so on up to r51, which makes 11 rows. That is below the limit, so the
        // footer does not mention --all.
        QTest::newRow("a filter that keeps fewer")
            << QStringList{"ledger", "--serial", "B"} << "r01" << 11 << "Записей: 11";
    }

    void tableShowsTheNewestRows() {
        QFETCH(QStringList, args);
        QFETCH(QString, first);
        QFETCH(int, shown);
        QFETCH(QString, footer);
        Rig rig(QString{});
        QString error;
        const auto ledger = Ledger::open(rig.ledger(), &error);
        QVERIFY2(ledger, qPrintable(error));
        // r00..r52 a minute apart; every fifth is B's, r00 alone failed.
        QList<LedgerRecord> rows;
        const QDateTime start(QDate(2026, 3, 1), QTime(8, 0));
        for (int i = 0; i < 53; ++i) {
            LedgerRecord row;
            row.timeUtc = start.addSecs(60 * i).toUTC();
            row.command = QStringLiteral("set");
            row.serial = i % 5 == 1 ? QStringLiteral("B") : QStringLiteral("A");
            row.result = QLatin1String(i == 0 ? LedgerResult::Failed : LedgerResult::Passed);
            // Padded to two digits. The message is the last column, so a table line can be
            // recognised by how it ends.
            row.message = QStringLiteral("r%1").arg(i, 2, 10, QLatin1Char('0'));
            rows << row;
        }
        QVERIFY2(ledger->recordAll(rows, &error), qPrintable(error));
        const Result r = rig.run(args);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        lines.removeFirst();               // which ledger was read
        QCOMPARE(lines.size(), shown + 2); // the titles and the footer
        // With the first line removed, index 0 holds the titles, indexes 1 to shown hold the rows,
        // and the footer comes last.
        QVERIFY2(lines.value(1).endsWith(first), qPrintable(lines.value(1)));
        // r52 is the newest row overall and r51 the newest of serial B, so one of them must be the
        // last row shown. This proves that the old end of the list is cut, not the new one.
        QVERIFY2(lines.value(shown).endsWith(QStringLiteral("r52")) ||
                     lines.value(shown).endsWith(QStringLiteral("r51")),
                 qPrintable(lines.value(shown)));
        QCOMPARE(lines.last(), footer);
        // Scripts get every row.
        const Result csv = rig.run(QStringList{"ledger", "--csv"});
        // The 53 rows and the line of titles each end in CRLF, which makes 54. This run uses no
        // filter, so the number is the same for each data row.
        QCOMPARE(csv.out.count(QStringLiteral("\r\n")), 54);
    }

    // The same rows in each format: CSV as the export writes it, JSON with camelCase keys and
    // the values as objects, a table for people; exports to .csv and .json files.
    void ledgerFormats() {
        Rig rig(QString{});
        fillLedger(rig);
        // Read straight from the ledger with the same filter as the commands below; their CSV has
        // to equal what ledgerToCsv() makes of these rows.
        const QList<LedgerRecord> rows = rig.rows({QStringLiteral("A"), {}, {}, {}});

        Result r = rig.run({"ledger", "--csv", "--serial", "A"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.toUtf8(), ledgerToCsv(rows));

        r = rig.run({"ledger", "--json", "--serial", "A"});
        // The oldest row comes first, so this is a1, recorded at 07:00 local time.
        const QJsonObject first = QJsonDocument::fromJson(r.out.toUtf8()).array().at(0).toObject();
        // The time as every --json time, not as the ledger keeps it (Z).
        QCOMPARE(first.value(QStringLiteral("timeUtc")).toString(),
                 QDateTime(QDate(2026, 3, 1), QTime(7, 0))
                     .toUTC()
                     .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'+00:00'")));
        // Reaching the address through at() works only if valuesSent is a nested object and not a
        // string holding JSON text.
        QCOMPARE(at(first.value(QStringLiteral("valuesSent")), QStringLiteral("settings.address"))
                     .toInt(),
                 9);
        // isNull() is false for a missing key, so the key must be present with null as its value.
        QVERIFY(first.value(QStringLiteral("calibrationCoefficient")).isNull());
        // An underscore would mean that a column name of the database had got into the output.
        for (const QString& key : first.keys())
            QVERIFY2(!key.contains(QLatin1Char('_')), qPrintable(key));

        r = rig.run({"ledger"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("B")) && r.out.contains(QStringLiteral("failed")) &&
                     r.out.contains(QStringLiteral("Записей: 4")),
                 qPrintable(r.out));
        // The columns line up under their titles, as wide as the widest cell ("profile apply"):
        // the profile, and the address given where the row sent one. The first line says which
        // ledger was read.
        QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(lines.value(0).startsWith(QStringLiteral("Журнал: ")) &&
                     lines.value(0).endsWith(QStringLiteral(" (местный)")),
                 qPrintable(r.out));
        lines.removeFirst();
        // The titles, the four rows and the footer.
        QCOMPARE(lines.size(), 6);
        // Reads one column by the position of its title: each row is cut at that offset and taken
        // up to the next space. An empty cell gives an empty string, so a row out of line with the
        // titles shows as a wrong value. A cell holding spaces would be cut at the first one, and
        // an unknown title gives four empty strings.
        const auto cells = [&](const QString& title) {
            const qsizetype column = lines.value(0).indexOf(title);
            QStringList found;
            for (qsizetype i = 1; i < 5; ++i)
                found << (column < 0 ? QString() : lines[i].mid(column).section(' ', 0, 0));
            return found.join(QLatin1Char(','));
        };
        QCOMPARE(cells(QStringLiteral("Серийный номер")), QStringLiteral("A,B,A,A"));
        // b1 is a calibration and has no profile, hence the empty second place.
        QCOMPARE(cells(QStringLiteral("Профиль")),
                 QStringLiteral("line.json,,line.json,line.json"));
        // b1 sent an empty calibration object, so it has no address to show.
        QCOMPARE(cells(QStringLiteral("Адрес")), QStringLiteral("9,,9,9"));

        const QString csv = rig.dir.filePath(QStringLiteral("out.csv"));
        QCOMPARE(rig.run({"ledger", "export", csv, "--serial", "A"}).code, 0);
        QFile csvFile(csv);
        QVERIFY(csvFile.open(QIODevice::ReadOnly));
        QCOMPARE(csvFile.readAll(), ledgerToCsv(rows));

        const QString json = rig.dir.filePath(QStringLiteral("out.json"));
        // Only b1 failed, so the file must hold one record.
        QCOMPARE(rig.run({"ledger", "export", json, "--result", "failed"}).code, 0);
        QFile jsonFile(json);
        QVERIFY(jsonFile.open(QIODevice::ReadOnly));
        const QJsonObject document = QJsonDocument::fromJson(jsonFile.readAll()).object();
        // The exported file is an object with a format name and the records, while --json prints
        // the bare array.
        QCOMPARE(document.value(QStringLiteral("format")).toString(),
                 QStringLiteral("korl-ledger"));
        QCOMPARE(document.value(QStringLiteral("records")).toArray().size(), 1);
    }

    // Bad filters and export targets are refused in Russian, naming what is wrong.
    void ledgerRefuses_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("named");
        // The text has the form of a date, but February has no 30th day, so the form alone must
        // not be enough.
        QTest::newRow("no such day") << QStringList{"ledger", "--since", "2026-02-30"} << "--since";
        // The Russian word for "yesterday": the names of relative days are taken in English only.
        QTest::newRow("not a date") << QStringList{"ledger", "--until", "вчера"} << "--until";
        QTest::newRow("days back without d") << QStringList{"ledger", "--since", "-7"} << "--since";
        QTest::newRow("hours back") << QStringList{"ledger", "--until", "-7h"} << "--until";
        QTest::newRow("days ahead") << QStringList{"ledger", "--since", "7d"} << "--since";
        QTest::newRow("a time without a date")
            << QStringList{"ledger", "--since", "12:00"} << "--since";
        QTest::newRow("unknown result") << QStringList{"ledger", "--result", "ok"} << "--result";
        QTest::newRow("two formats") << QStringList{"ledger", "--csv", "--json"} << "--csv";
        QTest::newRow("export to .txt") << QStringList{"ledger", "export", "OUT.txt"} << ".csv";
        QTest::newRow("export without a file") << QStringList{"ledger", "export"} << ".json";
        // The ledger lies in a folder that does not exist. The error must say "не найден", "not
        // found", and the test checks that the folder was not created on the way.
        QTest::newRow("no such ledger")
            << QStringList{"ledger", "--ledger", "NOWHERE/ledger.sqlite"} << "не найден";
        // A malformed address that holds a password is refused without quoting it.
        QTest::newRow("password, bad port, --json")
            << QStringList{"ledger", "--json", "--ledger", "postgresql://line:Sekr3t@db:99999/k"}
            << "PGPASSWORD";
        QTest::newRow("password with a space, export")
            << QStringList{"ledger", "export", "OUT.csv", "--ledger",
                           "postgresql://line:Sek r3t@db/korl"}
            << "PGPASSWORD";
    }

    void ledgerRefuses() {
        QFETCH(QStringList, args);
        QFETCH(QString, named);
        Rig rig(QString{});
        const QString target = rig.dir.filePath(QStringLiteral("OUT.txt"));
        // The placeholders become paths in the rig's folder, so the check at the end knows where a
        // file would have appeared.
        args.replaceInStrings(QStringLiteral("OUT.txt"), target);
        const QString csvTarget = rig.dir.filePath(QStringLiteral("OUT.csv"));
        args.replaceInStrings(QStringLiteral("OUT.csv"), csvTarget);
        args.replaceInStrings(QStringLiteral("NOWHERE"), rig.dir.filePath(QStringLiteral("none")));
        const Result r = rig.run(args);
        QCOMPARE(r.code, int(ExitBadInput));
        QVERIFY2(r.err.contains(named), qPrintable(r.err));
        // "r3t" ends both passwords, also the one with a space in it, so quoting only the part
        // after the space is caught too. Output and errors are both searched.
        QVERIFY2(!(r.out + r.err).contains(QStringLiteral("r3t")), qPrintable(r.err));
        // A refused export must not leave an empty or partial file behind.
        QVERIFY(!QFile::exists(target) && !QFile::exists(csvTarget));
        QVERIFY(!QFile::exists(rig.dir.filePath(QStringLiteral("none"))));
    }

    // An export over the ledger itself, by any of its names, would replace the ledger with
    // (some of) its rows: refused, naming both, and nothing written.
    void exportOverLedgerRefused_data() {
        QTest::addColumn<QString>("ledgerName"); // the ledger's file in the rig's folder
        QTest::addColumn<QString>("link");       // how the target names it
        QTest::addColumn<QStringList>("filters");
        // The ledger itself is called .csv or .json in the first two rows, so the target's
        // extension is acceptable and cannot be the reason for the refusal.
        QTest::newRow("the ledger's own name") << "journal.csv"
                                               << "same" << QStringList{"--serial", "A"};
        QTest::newRow("another spelling") << "journal.json"
                                          << "dot" << QStringList{};
        // Here the link gets the name out.csv and the ledger keeps .sqlite, so comparing the two
        // paths as text would not find that they are one file.
        QTest::newRow("a symlink") << "ledger.sqlite"
                                   << "symlink" << QStringList{"--serial", "A"};
        QTest::newRow("a hard link") << "ledger.sqlite"
                                     << "hardlink" << QStringList{};
    }

    void exportOverLedgerRefused() {
        QFETCH(QString, ledgerName);
        QFETCH(QString, link);
        QFETCH(QStringList, filters);
        Rig rig(QString{});
        fillLedger(rig);
        const QString ledger = rig.dir.filePath(ledgerName);
        // fillLedger() has closed its ledger on returning, so the file can be renamed to what the
        // data row asks for.
        if (ledger != rig.ledger())
            QVERIFY(QFile::rename(rig.ledger(), ledger));
        QString target = ledger;
        if (link == QLatin1String("dot"))
            target = rig.dir.path() + QStringLiteral("/./") + ledgerName;
        else if (link == QLatin1String("symlink"))
            QVERIFY(QFile::link(ledger, target = rig.dir.filePath(QStringLiteral("out.csv"))));
        else if (link == QLatin1String("hardlink")) {
#ifndef _WIN32
            target = rig.dir.filePath(QStringLiteral("out.json"));
            // QFile::link() makes symbolic links on POSIX, so the hard link needs the system call,
            // with both paths encoded as the file system expects them.
            QVERIFY(::link(QFile::encodeName(ledger).constData(),
                           QFile::encodeName(target).constData()) == 0);
#else
            QSKIP("hard links made on POSIX only");
#endif
        }
        // Reads the ledger's file as raw bytes, opening it each time. A failed open gives an empty
        // array, which is why the first reading is checked for being non-empty: two failures would
        // otherwise compare as equal.
        const auto bytes = [&] {
            QFile file(ledger);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray before = bytes();
        QVERIFY(!before.isEmpty());

        const Result r =
            rig.run(QStringList{"ledger", "export", target, "--ledger", ledger} + filters);
        QCOMPARE(r.code, int(ExitBadInput));
        // The target has to appear as it was given, not only as the file it leads to.
        QVERIFY2(r.err.contains(target) && r.err.contains(ledger), qPrintable(r.err));
        QCOMPARE(bytes(), before);
        // An export that replaced its target by renaming a new file over it would leave the
        // ledger's bytes alone but turn the link into a plain file; this check finds that.
        QVERIFY(QFileInfo(target).isSymLink() == (link == QLatin1String("symlink")));
    }

    // Listing and export only read: a ledger of the older schema stays as it is, and one this
    // user may not write is still listed.
    void ledgerReadsWithoutWriting_data() {
        QTest::addColumn<bool>("readOnlyFile");
        QTest::newRow("schema one") << false;
        QTest::newRow("schema one, a read-only file") << true;
    }

    void ledgerReadsWithoutWriting() {
        QFETCH(bool, readOnlyFile);
#ifndef _WIN32
        // Permission bits do not stop root, so as root the read-only row would prove nothing.
        if (readOnlyFile && ::geteuid() == 0)
            QSKIP("root writes read-only files");
#endif
        Rig rig(QString{});
        {
            // The older ledger is built in plain SQL, because Ledger itself might create a newer
            // schema. The block ends the life of db and q before removeDatabase(), which needs the
            // connection to be unused.
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("schema-one"));
            db.setDatabaseName(rig.ledger());
            QVERIFY(db.open());
            QSqlQuery q(db);
            // This table has no columns for calibration or resistance, and the one row fills just
            // those that may not be null, with the serial and the message.
            for (const char* statement :
                 {"CREATE TABLE ledger_schema (version INTEGER NOT NULL)",
                  "INSERT INTO ledger_schema (version) VALUES (1)",
                  "CREATE TABLE ledger_records (id INTEGER PRIMARY KEY AUTOINCREMENT, time_utc "
                  "TEXT NOT NULL, utc_offset_s INTEGER NOT NULL, tool_version TEXT, station TEXT, "
                  "operator_name TEXT, command TEXT NOT NULL, profile_name TEXT, profile_sha256 "
                  "TEXT, serial TEXT, system_path TEXT, values_before TEXT, values_sent TEXT, "
                  "values_read_back TEXT, result TEXT NOT NULL, message TEXT)",
                  "INSERT INTO ledger_records (time_utc, utc_offset_s, command, serial, result, "
                  "message) VALUES ('2023-01-02T03:04:05.006Z', 0, 'set', 'OLD-1', 'passed', "
                  "'old')"})
                QVERIFY2(q.exec(QLatin1String(statement)), statement);
            // Ends the last statement, so that nothing is still active on the connection when it
            // closes.
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("schema-one"));
        // Leaves the owner the right to read and no one the right to write.
        if (readOnlyFile)
            QVERIFY(QFile::setPermissions(rig.ledger(), QFile::ReadOwner));
        const auto bytes = [&] {
            QFile file(rig.ledger());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        // Taken after the setup is complete; the comparison at the end covers the listing and the
        // export together, so a schema upgrade by either would show.
        const QByteArray before = bytes();

        Result r = rig.run({"ledger", "--json"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QJsonArray listed = QJsonDocument::fromJson(r.out.toUtf8()).array();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed[0].toObject().value(QStringLiteral("serial")).toString(),
                 QStringLiteral("OLD-1"));
        // The table has no such column, yet the key is still written, with null as its value.
        QVERIFY(listed[0].toObject().value(QStringLiteral("resistance")).isNull());
        const QString csv = rig.dir.filePath(QStringLiteral("out.csv"));
        r = rig.run({"ledger", "export", csv});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QFile exported(csv);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        QVERIFY(exported.readAll().contains("OLD-1"));
        QCOMPARE(bytes(), before);
    }

private:
    // Four rows over two local days: a1 (A, 03-01 07:00), b1 (B, failed, 03-01 13:00),
    // a2 (A, 03-02 10:00), a3 (A, unconfirmed, 03-03 00:30).
    static void fillLedger(Rig& rig) {
        QString error;
        const auto ledger = Ledger::open(rig.ledger(), &error);
        QVERIFY2(ledger, qPrintable(error));
        const QDate day(2026, 3, 1);
        // day counts from 2026-03-01, so 2 means 03-03; hour and minute are local time.
        struct Fixture {
            const char* serial;
            const char* result;
            const char* message;
            int day;
            int hour, minute;
            const char* command;
            const char* valuesSent;
        };
        const char* const address9 = R"({"settings":{"address":9}})";
        const Fixture fixtures[] = {
            {"A", LedgerResult::Passed, "a1", 0, 7, 0, "profile apply", address9},
            {"B", LedgerResult::Failed, "b1", 0, 13, 0, "calibrate", R"({"calibration":{}})"},
            {"A", LedgerResult::Passed, "a2", 1, 10, 0, "profile apply", address9},
            {"A", LedgerResult::NotConfirmed, "a3", 2, 0, 30, "profile apply", address9}};
        // Recorded in time order, one record() call for each row.
        for (const Fixture& f : fixtures) {
            LedgerRecord row;
            // Converting from local time keeps the expected days right in any time zone. At UTC+3,
            // for example, a3 at 00:30 on 03-03 is stored as 21:30 on 03-02, and the filters must
            // still count it as 03-03.
            row.timeUtc = QDateTime(day.addDays(f.day), QTime(f.hour, f.minute)).toUTC();
            row.command = QLatin1String(f.command);
            // b1 keeps an empty profile name, which the table test expects as an empty cell.
            if (row.command == QLatin1String("profile apply"))
                row.profileName = QStringLiteral("line.json");
            row.serial = QLatin1String(f.serial);
            row.valuesSent = QLatin1String(f.valuesSent);
            row.result = QLatin1String(f.result);
            row.message = QLatin1String(f.message);
            QVERIFY2(ledger->record(row, &error), qPrintable(error));
        }
    }
};

QTEST_GUILESS_MAIN(TestKorlctlLedger)
#include "tst_korlctlledger.moc"
