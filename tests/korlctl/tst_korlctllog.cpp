// korlctl log over simulated modules with a fake clock: gaps through silence and re-plugs in one
// file, the lock let go and taken again, an interrupted log's file whole, rotation that neither
// loses nor overwrites, and the refusals before anything is sent.
#include "ExitCode.h"
#include "InProcessRun.h"
#include "ReadingLog.h"
#include "SimModules.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace std::chrono_literals;
using namespace korlctl;

namespace {

// Time passes only in the log's pauses; `onPause` acts between two requests.
class FakeClock : public LogClock {
public:
    QDateTime now() override { return m_start.addMSecs(m_ms); }
    qint64 elapsedMs() override { return m_ms; }
    void pause(std::chrono::milliseconds pause, const Environment&) override {
        m_ms += pause.count();
        if (onPause)
            onPause(++m_pauses);
    }
    std::function<void(int)> onPause;

private:
    // The tests compare whole timestamps, so the offset is fixed instead of taken from the
    // machine.
    QDateTime m_start =
        QDateTime::fromString(QStringLiteral("2026-12-16T10:00:00+03:00"), Qt::ISODate);
    qint64 m_ms = 0;
    int m_pauses = 0;
};

struct LogRig {
    QTemporaryDir dir;
    SimulatedBackend backend;
    std::vector<std::shared_ptr<ModuleSimulator>> modules;
    // Plays the part of the flag that a signal would set; the context gets its address, and a test
    // resets it before a second run.
    std::atomic<bool> stop{false};
    FakeClock clock;

    explicit LogRig(const QString& description = QStringLiteral("serial=000101")) {
        backend.setNotifications(false);
        modules = plugSimModules(backend, description);
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    // Tries for a module's lock as another program would. status tells whether it was free, and
    // dropping the returned pointer lets the lock go again.
    std::unique_ptr<ModuleLock> hold(size_t index, ModuleLock::Status* status) {
        return holdModule(backend, modules[index], status);
    }

    Result run(const QStringList& args) {
        QDir().mkpath(dir.filePath(QStringLiteral("locks")));
        // A log that misses its end fails the test instead of running on.
        const std::function<void(int)> script = clock.onPause;
        // The test's own hook is copied into the wrapper, because the assignment replaces it. At
        // pause 1000 the stop flag ends a runaway log with the interrupted exit code, which a
        // check for ExitDone then catches.
        clock.onPause = [&, script](int pause) {
            if (script)
                script(pause);
            if (pause >= 1000)
                stop = true;
        };
        const Result r = runCaptured(backend, args, [&](KorlctlContext& context) {
            // Real time, unlike the log's pauses: an unanswered request costs about this long.
            context.link.answerLimit = 60ms;
            context.link.writeLimit = 300ms;
            context.interrupted = &stop;
            context.logClock = &clock;
        });
        // Put back so that a second run wraps the test's own hook and not the wrapper of the
        // first.
        clock.onPause = script;
        return r;
    }
};

// On failure the result is a single line of explanation, which shows up in the failed comparison.
// Demanding a final newline proves that the last row is whole.
QStringList lines(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("cannot read ") + file};
    const QByteArray bytes = f.readAll();
    if (!bytes.endsWith('\n'))
        return {QStringLiteral("last line not whole in ") + file};
    return QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The event column of each row after the header: "" for a reading.
QStringList events(const QStringList& csv) {
    // A row has 13 columns, so field 12, counted from 0, is the event.
    QStringList out;
    for (const QString& row : csv.mid(1))
        out << row.section(QLatin1Char(','), 12);
    return out;
}

const QString Header = QStringLiteral(
    "time,serial,current_ma,voltage_mv,supply_voltage_mv,lamp,input1,input2,upsh,relay,out24v,"
    "port_counter,event");

} // namespace

class TestKorlctlLog : public QObject {
    Q_OBJECT

private slots:
    // A module that stops answering is marked once and logged on when it answers again.
    void silenceIsAGapNotAnEnd() {
        LogRig rig;
        rig.clock.onPause = [&](int pause) {
            // Silent from pause 2 to pause 5: two readings come before the gap and three after.
            // --count 5 counts readings, so the two event rows are extra.
            if (pause == 2 || pause == 5)
                rig.modules[0]->setSilent(pause == 2);
        };
        const Result r = rig.run({"log", "--count", "5", "--csv", rig.path("log.csv")});
        QCOMPARE(r.code, int(ExitDone));
        const QStringList rows = lines(rig.path("log.csv"));
        QCOMPARE(rows.value(0), Header);
        QCOMPARE(events(rows), QStringList({"", "", "disconnected", "connected", "", "", ""}));
        // The first reading is taken before the first pause and so carries the clock's start time.
        QVERIFY2(rows.value(1).startsWith(QStringLiteral("2026-12-16T10:00:00.000+03:00,000101,")),
                 qPrintable(rows.value(1)));
        QVERIFY2(r.err.contains(QStringLiteral("снова на связи")), qPrintable(r.err));
    }

    // Unplugged: the lock is let go, the log waits for the same serial (at another path) and
    // takes the lock again; one file holds it all.
    void replugOfTheSameModuleContinues() {
        LogRig rig(QStringLiteral("serial=000101;serial=000202"));
        // Starts as Unavailable, so a hook that was not reached fails the comparison.
        ModuleLock::Status whileAway = ModuleLock::Status::Unavailable;
        ModuleLock::Status afterReturn = ModuleLock::Status::Unavailable;
        rig.clock.onPause = [&](int pause) {
            if (pause == 2) {
                rig.backend.unplug(rig.modules[0]);
            } else if (pause == 4) {
                // The status of this call is overwritten by the next line, which asks for the
                // logged module's lock; both locks are gone again at the end of the branch.
                rig.hold(1, &whileAway); // another module's lock, to shift nothing
                const auto lock = rig.hold(0, &whileAway);
            } else if (pause == 6) {
                rig.backend.unplug(rig.modules[1]);
                // Another path for the same serial, with the other module unplugged, so the log
                // must go by the serial.
                rig.backend.plug(rig.modules[0], ModuleVendorId, ModuleProductId, "sim/hidraw9");
            } else if (pause == 8) {
                rig.hold(0, &afterReturn);
            }
        };
        const Result r =
            rig.run({"log", "-m", "000101", "--count", "6", "--jsonl", rig.path("log.jsonl")});
        QCOMPARE(r.code, int(ExitDone));
        QCOMPARE(whileAway, ModuleLock::Status::Acquired);
        QCOMPARE(afterReturn, ModuleLock::Status::Held);
        QStringList kinds;
        for (const QString& line : lines(rig.path("log.jsonl"))) {
            const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
            QCOMPARE(o[QStringLiteral("serial")].toString(), QStringLiteral("000101"));
            kinds << (o.contains(QStringLiteral("event")) ? o[QStringLiteral("event")].toString()
                                                          : QStringLiteral("reading"));
        }
        // Two readings before the gap and four after make the six that --count asks for.
        QCOMPARE(kinds, QStringList({"reading", "reading", "disconnected", "connected", "reading",
                                     "reading", "reading", "reading"}));
    }

    // Ctrl+C (or SIGTERM: the same flag) ends the log with every row whole and says so.
    void interruptionLeavesACompleteFile() {
        LogRig rig;
        rig.clock.onPause = [&](int pause) {
            // One reading comes before each pause, so stopping in pause 7 leaves seven rows under
            // the header.
            if (pause == 7)
                rig.stop = true;
        };
        const Result r = rig.run({"log", "--csv", rig.path("log.csv")});
        QCOMPARE(r.code, int(ExitInterrupted));
        const QStringList rows = lines(rig.path("log.csv"));
        QCOMPARE(rows.size(), 1 + 7);
        for (const QString& row : rows)
            QCOMPARE(row.count(QLatin1Char(',')), 12);
        // A second run appends under the same header.
        rig.stop = false;
        rig.clock.onPause = nullptr;
        QCOMPARE(rig.run({"log", "--count", "2", "--csv", rig.path("log.csv")}).code,
                 int(ExitDone));
        // One header, seven rows from the first run and two from the second.
        QCOMPARE(lines(rig.path("log.csv")).size(), 1 + 7 + 2);
    }

    // The real signal, in the program as installed: SIGTERM from a service manager or `timeout`.
    void sigtermEndsTheProgramWithAWholeFile() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("log.csv"));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KORL_SIM_MODULES"), QStringLiteral("serial=000101"));
        env.insert(QStringLiteral("KORL_LOCK_DIR"), dir.path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KORLCTL_SIM), {"log", "--interval", "10", "--csv", file});
        QVERIFY(p.waitForStarted());
        // The header and three rows. Until the file exists, or while its last line is still
        // partial, lines() returns one entry and the wait goes on.
        QTRY_VERIFY_WITH_TIMEOUT(lines(file).size() >= 4, 20000);
        p.terminate();
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), int(ExitInterrupted));
        const QStringList rows = lines(file);
        QCOMPARE(rows.value(0), Header);
        for (const QString& row : rows.mid(1))
            QVERIFY2(row.startsWith(QStringLiteral("20")) && row.count(QLatin1Char(',')) == 12,
                     qPrintable(row));
    }

    // New files at the size, each with the header; a name already taken is passed over.
    void rotationLosesAndOverwritesNothing() {
        LogRig rig;
        QFile taken(rig.path("log.1.csv"));
        QVERIFY(taken.open(QIODevice::WriteOnly) && taken.write("keep\n") == 5);
        taken.close();
        const Result r = rig.run({"log", "--count", "40", "--interval", "1000", "--rotate", "1k",
                                  "--csv", rig.path("log.csv")});
        QCOMPARE(r.code, int(ExitDone));
        QCOMPARE(lines(rig.path("log.1.csv")), QStringList{"keep"});
        QStringList readings;
        // New files are numbered after log.csv, which keeps the oldest readings; 1 is taken, so
        // the next file is log.2.csv.
        for (const char* name : {"log.csv", "log.2.csv", "log.3.csv", "log.4.csv"}) {
            const QString file = rig.path(name);
            QVERIFY2(QFileInfo(file).size() <= 1024, qPrintable(name));
            const QStringList rows = lines(file);
            QCOMPARE(rows.value(0), Header);
            readings += rows.mid(1);
        }
        QVERIFY(!QFileInfo::exists(rig.path("log.5.csv")));
        // One a second from the start: every reading, in order, none twice.
        QCOMPARE(readings.size(), 40);
        // Reading i is stamped i seconds after 10:00:00, so the last, 39, has 10:00:39.000. The
        // first 29 characters are the timestamp up to the end of its offset.
        for (int i = 0; i < readings.size(); ++i)
            QCOMPARE(readings[i].left(29), QStringLiteral("2026-12-16T10:%1:%2.000+03:00")
                                               .arg(i / 60, 2, 10, QLatin1Char('0'))
                                               .arg(i % 60, 2, 10, QLatin1Char('0')));
    }

    // Another program deletes, renames or cuts the file while the log runs: the log starts it
    // again at its path with the header, says so, and marks where the file starts again.
    void fileTakenAwayIsStartedAgain_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("keptElsewhere"); // readings in the renamed file
        QTest::addColumn<QString>("says");
        QTest::newRow("deleted") << "delete" << 0 << "удалён или переименован";
        QTest::newRow("renamed") << "rename" << 3 << "удалён или переименован";
        QTest::newRow("cut to nothing") << "truncate" << 0 << "укорочен";
    }

    void fileTakenAwayIsStartedAgain() {
        QFETCH(QString, action);
        QFETCH(int, keptElsewhere);
        QFETCH(QString, says);
        LogRig rig;
        const QString file = rig.path("log.csv");
        rig.clock.onPause = [&](int pause) {
            if (pause != 3)
                return;
            if (action == QLatin1String("delete"))
                QFile::remove(file);
            else if (action == QLatin1String("rename"))
                QFile::rename(file, rig.path("moved.csv"));
            else
                QFile::resize(file, 0);
        };
        const Result r = rig.run({"log", "--count", "6", "--csv", file});
        QCOMPARE(r.code, int(ExitDone));
        const QStringList rows = lines(file);
        QCOMPARE(rows.value(0), Header);
        QCOMPARE(events(rows), QStringList({"file-restarted", "", "", ""}));
        QVERIFY2(r.err.contains(says) && r.err.contains(QStringLiteral("log.csv")),
                 qPrintable(r.err));
        if (keptElsewhere)
            QCOMPARE(lines(rig.path("moved.csv")).size(), 1 + keptElsewhere);
    }

    // A full disk when the log moves on to its next file ends the log with 8 and leaves no file
    // without readings. A small file system of its own, mounted in a namespace of its own where
    // the kernel allows that.
    void fullDiskAtRotationLeavesNoEmptyFile() {
        QTemporaryDir dir;
        const QString small = dir.filePath(QStringLiteral("small"));
        QVERIFY(QDir().mkpath(small));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KORL_SIM_MODULES"), QStringLiteral("serial=000101"));
        env.insert(QStringLiteral("KORL_LOCK_DIR"), dir.path());
        p.setProcessEnvironment(env);
        const QString script = QStringLiteral(
            "mount -t tmpfs -o size=16k tmpfs \"$1\" || exit 99\n"
            "cd \"$1\" && \"$2\" log --interval 1 --rotate 1k --csv log.csv 2>/dev/null\n"
            "echo \"exit $?\"\n"
            "for f in *; do echo \"$f $(wc -c < \"$f\") $(head -n 1 \"$f\")\"; done\n");
        p.start(QStringLiteral("unshare"),
                {"-rm", "sh", "-c", script, "sh", small, QStringLiteral(KORLCTL_SIM)});
        if (!p.waitForStarted())
            QSKIP("no unshare here");
        QVERIFY(p.waitForFinished(60000));
        if (p.exitCode() != 0)
            QSKIP("no file system of its own can be mounted here");
        const QStringList out = QString::fromUtf8(p.readAllStandardOutput())
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(out.value(0), QStringLiteral("exit %1").arg(int(ExitNotRecorded)));
        QVERIFY2(out.size() >= 3, qPrintable(out.join('\n')));
        for (const QString& line : out.mid(1)) {
            const QStringList parts = line.split(QLatin1Char(' '));
            QVERIFY2(parts.value(1).toInt() > Header.size() + 1 && parts.value(2) == Header,
                     qPrintable(line));
        }
    }

    void durationAndIntervalSetTheRows() {
        LogRig rig;
        const Result r = rig.run({"log", "--duration", "1m"});
        QCOMPARE(r.code, int(ExitDone));
        const QStringList rows = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(rows.value(0), Header);
        // With no --interval the log reads four times a second, so a minute gives 240 rows, the
        // last at 59.75 s.
        QCOMPARE(rows.size(), 1 + 60 * 4);
    }

    void refusedBeforeAnythingIsSent_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("says");
        QTest::newRow("two formats")
            << QStringList{"--csv", "a.csv", "--jsonl", "a.jsonl"} << "--csv и --jsonl";
        QTest::newRow("duration and count")
            << QStringList{"--duration", "1h", "--count", "5"} << "--duration и --count";
        QTest::newRow("rotate without a file") << QStringList{"--rotate", "10M"} << "--rotate";
        QTest::newRow("duration without a unit") << QStringList{"--duration", "90"} << "90";
        QTest::newRow("duration past a year") << QStringList{"--duration", "367d"} << "367d";
        QTest::newRow("size unit") << QStringList{"--csv", "a.csv", "--rotate", "5x"} << "5x";
        // 1k is 1024 bytes here, so 1000 falls just short of the smallest size.
        QTest::newRow("size below 1k")
            << QStringList{"--csv", "a.csv", "--rotate", "1000"} << "1000";
        QTest::newRow("interval 0") << QStringList{"--interval", "0"} << "--interval";
        // On Linux this device opens but fails each write as if the disk were full, so the refusal
        // has to come from a first write made before the module is asked.
        QTest::newRow("device that is no file")
            << QStringList{"--csv", "/dev/full"} << "Не удалось дописать «/dev/full»";
    }

    void refusedBeforeAnythingIsSent() {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        LogRig rig;
        const Result r = rig.run(QStringList{"log"} + args);
        QCOMPARE(r.code, int(ExitBadInput));
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        QVERIFY(rig.modules[0]->writtenReports().empty());
    }
};

QTEST_GUILESS_MAIN(TestKorlctlLog)
#include "tst_korlctllog.moc"
