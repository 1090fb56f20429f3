// korlctl as a process (its test build over simulated modules): what a script sees, the exit
// codes, the real limits, and the lock between two processes.
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {
struct Outcome {
    int code = -1;
    QString out, err;
    qint64 ms = 0;
};
} // namespace

class TestKorlctlProcess : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir; // profiles, reports and lock files

    void prepare(QProcess& p, const QString& modules) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KORL_SIM_MODULES"), modules);
        env.insert(QStringLiteral("KORL_SIM_LOCK_DIR"), m_dir.path());
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        p.setProcessEnvironment(env);
        p.setProgram(QStringLiteral(KORLCTL_SIM));
    }

    Outcome run(const QString& modules, const QStringList& args) {
        QProcess p;
        prepare(p, modules);
        p.setArguments(args);
        QElapsedTimer clock;
        clock.start();
        p.start();
        p.waitForFinished(20000);
        Outcome o;
        o.ms = clock.elapsed();
        o.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        o.out = QString::fromUtf8(p.readAllStandardOutput());
        o.err = QString::fromUtf8(p.readAllStandardError());
        return o;
    }

    QString file(const QString& name) { return m_dir.filePath(name); }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QFile profile(file(QStringLiteral("line.json")));
        QVERIFY(profile.open(QIODevice::WriteOnly));
        profile.write(R"({"format": "korl-profile", "version": 1,
  "settings": {"speed": 38400, "address": 12, "run": "00:00:30", "sleep": "00:01:00",
               "sleep-mode": "timer", "threshold": 10000},
  "wake": {"relay": false, "24v": true, "rs232": false, "lamp": false}})");
    }

    void commands_data() {
        QTest::addColumn<QString>("modules");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out"); // a piece of standard output, or of errors
        QTest::newRow("list") << "serial=P1;serial=P2" << QStringList{"list"} << 0
                              << QStringLiteral("2  P2");
        QTest::newRow("list, none")
            << "" << QStringList{"list"} << 3 << QStringLiteral("Ни один модуль не подключён");
        QTest::newRow("status --json") << "address=33" << QStringList{"status", "--json"} << 0
                                       << QStringLiteral("\"address\": 33");
        QTest::newRow("get") << "serial=S1" << QStringList{"get"} << 0
                             << QStringLiteral("\"format\": \"korl-profile\"");
        QTest::newRow("set") << "serial=S1" << QStringList{"set", "threshold=9500", "lamp=on"} << 0
                             << QStringLiteral("изменения проверены чтением");
        QTest::newRow("set, module ignores it")
            << "ignore=33" << QStringList{"set", "threshold=9500"} << 1
            << QStringLiteral("settings.threshold: отправлено 9500, прочитано 10500");
        QTest::newRow("two modules without -m") << "serial=P1;serial=P2" << QStringList{"get"} << 2
                                                << QStringLiteral("укажите один ключом -m");
        QTest::newRow("profile diff")
            << "serial=S1" << QStringList{"profile", "diff", "LINE"} << 1
            << QStringLiteral("settings.speed: в профиле 38400, в модуле 9600");
        QTest::newRow("profile apply, unplug halfway")
            << "serial=P1,delay-us=1000;serial=P2,unplug-after=2;serial=P3"
            << QStringList{"profile", "apply", "LINE", "--all"} << 5
            << QStringLiteral("P2              отключён");
        QTest::newRow("calibrate reference")
            << "load=800" << QStringList{"calibrate", "reference", "1000"} << 0
            << QStringLiteral("Коэффициент 1000 -> 1250");
        QTest::newRow("bad profile") << "serial=S1" << QStringList{"profile", "apply", "MISSING"}
                                     << 2 << QStringLiteral("не удаётся прочитать файл");
    }

    void commands() {
        QFETCH(QString, modules);
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, out);
        args.replaceInStrings(QStringLiteral("LINE"), file(QStringLiteral("line.json")));
        args.replaceInStrings(QStringLiteral("MISSING"), file(QStringLiteral("missing.json")));
        const Outcome o = run(modules, args);
        QVERIFY2(o.code == code, qPrintable(QString::number(o.code) + o.out + o.err));
        QVERIFY2((o.out + o.err).contains(out), qPrintable(o.out + o.err));
    }

    void batchRecordOnFile() {
        const QString report = file(QStringLiteral("record.json"));
        const Outcome o = run(
            QStringLiteral("serial=R1;serial=R2"),
            {"profile", "apply", file(QStringLiteral("line.json")), "--all", "--report", report});
        QCOMPARE(o.code, 0);
        QFile f(report);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject record = QJsonDocument::fromJson(f.readAll()).object();
        QCOMPARE(record["modules"][1]["serial"].toString(), QStringLiteral("R2"));
        QCOMPARE(record["modules"][1]["result"].toString(), QStringLiteral("verified"));
    }

    // The answer limit is the window's 3000 ms: a silent module ends with 5 soon after it.
    void silentModuleWithinTheLimit() {
        const Outcome o = run(QStringLiteral("silent"), {"status"});
        QCOMPARE(o.code, 5);
        QVERIFY2(o.ms >= 2900 && o.ms < 6000, qPrintable(QString::number(o.ms)));
        QVERIFY(o.err.contains(QStringLiteral("модуль не ответил")));
    }

    // A watching process holds the module: a second one is refused with 4. Killed, it lets go
    // without any clean-up of its own.
    void lockBetweenProcesses() {
        const QString modules = QStringLiteral("serial=W1,path=sim/watched");
        QProcess watcher;
        prepare(watcher, modules);
        watcher.setArguments({"status", "--watch", "50"});
        watcher.start();
        QVERIFY(watcher.waitForReadyRead(5000));
        QVERIFY(watcher.readLine().contains("U=12500"));
        const Outcome second = run(modules, {"set", "lamp=on"});
        QCOMPARE(second.code, 4);
        QVERIFY(second.err.contains(QStringLiteral("W1 (sim/watched) занят другой программой")));
        QVERIFY(run(modules, {"list"}).out.contains(QStringLiteral("занят другой программой")));
        watcher.kill();
        QVERIFY(watcher.waitForFinished(5000));
        QCOMPARE(run(modules, {"set", "lamp=on"}).code, 0);
    }

    void watchEndsCleanlyOnCtrlC() {
        QProcess watcher;
        prepare(watcher, QStringLiteral("serial=W2"));
        watcher.setArguments({"status", "--watch", "20", "--json"});
        watcher.start();
        QVERIFY(watcher.waitForReadyRead(5000));
        ::kill(pid_t(watcher.processId()), SIGINT);
        QVERIFY(watcher.waitForFinished(5000));
        QCOMPARE(watcher.exitStatus(), QProcess::NormalExit);
        QCOMPARE(watcher.exitCode(), 0);
        const QList<QByteArray> lines = watcher.readAllStandardOutput().split('\n');
        QVERIFY(QJsonDocument::fromJson(lines.front()).object().contains("current"));
    }
};

QTEST_GUILESS_MAIN(TestKorlctlProcess)
#include "tst_korlctlprocess.moc"
