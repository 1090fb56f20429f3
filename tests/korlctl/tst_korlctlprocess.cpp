// korlctl as a process (its test build over simulated modules): what a script sees, the exit
// codes, the real limits, the lock between two processes, standard output that cannot be
// written, and signals.
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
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

    // `shell`, when given, runs the program through sh with these redirections.
    Outcome run(const QString& modules, const QStringList& args, const QString& shell = {},
                const QString& stdoutFile = {}) {
        QProcess p;
        prepare(p, modules);
        p.setArguments(args);
        if (!shell.isEmpty()) {
            p.setProgram(QStringLiteral("/bin/sh"));
            p.setArguments(
                QStringList{"-c", "exec \"$0\" \"$@\" " + shell, QStringLiteral(KORLCTL_SIM)} +
                args);
        }
        if (!stdoutFile.isEmpty())
            p.setStandardOutputFile(stdoutFile);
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
                                     << 2 << QStringLiteral("Не удалось прочитать");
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
        const QString report = file(QStringLiteral("record.jsonl"));
        const Outcome o = run(
            QStringLiteral("serial=R1;serial=R2"),
            {"profile", "apply", file(QStringLiteral("line.json")), "--all", "--report", report});
        QCOMPARE(o.code, 0);
        QFile f(report);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject record = QJsonDocument::fromJson(f.readLine()).object();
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

    // "-" is standard input for profile apply and diff.
    void profileFromStandardInput() {
        QFile line(file(QStringLiteral("line.json")));
        QVERIFY(line.open(QIODevice::ReadOnly));
        const QByteArray profile = line.readAll();
        for (const char* action : {"diff", "apply"}) {
            QProcess p;
            prepare(p, QStringLiteral("serial=Q1"));
            p.setArguments({"profile", QString::fromLatin1(action), "-"});
            p.start();
            p.write(profile);
            p.closeWriteChannel();
            QVERIFY(p.waitForFinished(10000));
            const QString out = QString::fromUtf8(p.readAllStandardOutput());
            QCOMPARE(p.exitCode(), qstrcmp(action, "diff") == 0 ? 1 : 0);
            QVERIFY2(out.contains(qstrcmp(action, "diff") == 0
                                      ? QStringLiteral("settings.speed: в профиле 38400")
                                      : QStringLiteral("Q1              проверено")),
                     qPrintable(out));
        }
    }

    // What a command prints is its answer: when it cannot be written, the exit code says so.
    void outputThatCannotBeWritten_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("shell"); // redirections, or none for /dev/full
        QTest::newRow("get, full device") << QStringList{"get"} << QString();
        QTest::newRow("status, full device") << QStringList{"status"} << QString();
        QTest::newRow("list, full device") << QStringList{"list"} << QString();
        QTest::newRow("profile diff, full device")
            << QStringList{"profile", "diff", "LINE"} << QString();
        QTest::newRow("set, full device") << QStringList{"set", "lamp=on"} << QString();
        QTest::newRow("profile save to standard output, full device")
            << QStringList{"profile", "save", "-"} << QString();
        QTest::newRow("get, closed") << QStringList{"get"} << QStringLiteral(">&-");
        QTest::newRow("profile apply, closed")
            << QStringList{"profile", "apply", "LINE"} << QStringLiteral(">&-");
    }

    void outputThatCannotBeWritten() {
        QFETCH(QStringList, args);
        QFETCH(QString, shell);
        args.replaceInStrings(QStringLiteral("LINE"), file(QStringLiteral("line.json")));
        const Outcome o = run(QStringLiteral("serial=O1"), args, shell,
                              shell.isEmpty() ? QStringLiteral("/dev/full") : QString());
        QVERIFY2(o.code == 7, qPrintable(QString::number(o.code) + o.err));
        // The system's reason in Russian, as every message is.
        const QString reason =
            shell.isEmpty() ? QStringLiteral("нет места на диске") : QStringLiteral("он закрыт");
        QVERIFY2(
            o.err.contains(QStringLiteral("не удаётся записать в стандартный вывод: ") + reason),
            qPrintable(o.err));
        QVERIFY2(!o.err.contains(QStringLiteral("QIODevice")), qPrintable(o.err));
    }

    // --watch writes until stopped: output that fails ends it, SIGPIPE ignored or not.
    void watchEndsWhenOutputFails_data() {
        QTest::addColumn<bool>("closedPipe");
        QTest::newRow("full device") << false;
        QTest::newRow("closed pipe, SIGPIPE ignored") << true;
    }

    void watchEndsWhenOutputFails() {
        QFETCH(bool, closedPipe);
        QProcess watcher;
        prepare(watcher, QStringLiteral("serial=W3"));
        if (closedPipe) {
            // The reader of the pipe goes after one line; the exit code comes on standard error.
            // `timeout` ends a watcher that does not notice, so that none is left behind.
            watcher.setProgram(QStringLiteral("/bin/sh"));
            watcher.setArguments({"-c",
                                  "trap '' PIPE; (timeout 10 \"$0\" status --watch 20; echo "
                                  "\"code=$?\" >&2) | head -n 1 > /dev/null",
                                  QStringLiteral(KORLCTL_SIM)});
        } else {
            watcher.setArguments({"status", "--watch", "20"});
            watcher.setStandardOutputFile(QStringLiteral("/dev/full"));
        }
        watcher.start();
        const bool ended = watcher.waitForFinished(5000);
        if (!ended)
            watcher.kill();
        QVERIFY(ended);
        if (closedPipe) {
            const QString err = QString::fromUtf8(watcher.readAllStandardError());
            QVERIFY2(err.contains(QStringLiteral("code=7")), qPrintable(err));
        } else {
            QCOMPARE(watcher.exitStatus(), QProcess::NormalExit);
            QCOMPARE(watcher.exitCode(), 7);
        }
    }

    // Started with descriptors 0-2 closed, the program's own files must not become its standard
    // output: the table goes nowhere and the record holds the batch alone.
    void closedStandardDescriptors() {
        QTemporaryDir dir;
        const QString report = dir.filePath(QStringLiteral("record.csv"));
        const Outcome o = run(
            QStringLiteral("serial=Z1;serial=Z2"),
            {"profile", "apply", file(QStringLiteral("line.json")), "--all", "--report", report},
            QStringLiteral("<&- >&- 2>&-"));
        QCOMPARE(o.code, 7);
        for (QDirIterator it(m_dir.path(), QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(!f.readAll().contains("Z1"), qPrintable(f.fileName()));
        }
        QFile f(report);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].startsWith("\xEF\xBB\xBF"
                                    "date,"));
        QVERIFY(lines[1].contains(",Z1,") && lines[1].contains(",verified,"));
    }

    // What `timeout` and service managers send: the batch stops sending, ends with its own code,
    // and the table and record say how far each module got.
    void sigtermDuringBatch() {
        const QString report = file(QStringLiteral("stopped.jsonl"));
        QProcess p;
        prepare(p, QStringLiteral("serial=T1,delay-us=1000000;serial=T2,delay-us=1000000"));
        p.setArguments(
            {"profile", "apply", file(QStringLiteral("line.json")), "--all", "--report", report});
        p.start();
        QVERIFY(p.waitForStarted(5000));
        // Each exchange takes 1 s and a module needs three: 1.5 s in, both are under way.
        QTest::qWait(1500);
        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 130);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(out.contains(QStringLiteral("прерван")) ||
                     out.contains(QStringLiteral("не начат")),
                 qPrintable(out));
        QFile f(report);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject batch = QJsonDocument::fromJson(f.readLine()).object();
        // How far each got depends on how fast the process started; done it is not.
        for (int i = 0; i < 2; ++i) {
            const QString result = batch["modules"][i]["result"].toString();
            QVERIFY2(result == QLatin1String("interrupted") ||
                         result == QLatin1String("not-started"),
                     qPrintable(result));
        }
    }

    // kill -9 in the middle of a batch: every unit the batch was setting up is in the ledger,
    // pending, with what it was to be sent; the next command that reads a unit settles its row.
    void killDuringBatchLeavesPendingRows() {
        const QString ledger = file(QStringLiteral("killed.sqlite"));
        QProcess p;
        prepare(p, QStringLiteral("serial=K1,delay-us=1000000;serial=K2,delay-us=1000000"));
        p.setArguments(
            {"profile", "apply", file(QStringLiteral("line.json")), "--all", "--ledger", ledger});
        p.start();
        QVERIFY(p.waitForStarted(5000));
        QTest::qWait(1500); // both units under way
        ::kill(pid_t(p.processId()), SIGKILL);
        QVERIFY(p.waitForFinished(10000));
        const auto rows = [&] {
            const Outcome o = run(QString(), {"ledger", "--json", "--ledger", ledger});
            return QJsonDocument::fromJson(o.out.toUtf8()).array();
        };
        QJsonArray left = rows();
        QCOMPARE(left.size(), 2);
        for (const QJsonValue& row : left) {
            QCOMPARE(row["result"].toString(), QStringLiteral("pending"));
            QVERIFY(row["valuesSent"]["settings"].isObject());
            QVERIFY2(row["message"].toString().contains(QStringLiteral("исход неизвестен")),
                     qPrintable(row["message"].toString()));
        }
        // The next command on K1 reads what it holds and settles its row; K2's stays pending.
        const Outcome set = run(QStringLiteral("serial=K1;serial=K2"),
                                {"set", "address=3", "-m", "K1", "--ledger", ledger});
        QCOMPARE(set.code, 0);
        left = rows();
        QCOMPARE(left.size(), 3);
        QMap<QString, QString> byUnit;
        for (const QJsonValue& row : left)
            if (row["command"] == QLatin1String("profile apply"))
                byUnit[row["serial"].toString()] = row["result"].toString();
        QCOMPARE(byUnit.value(QStringLiteral("K2")), QStringLiteral("pending"));
        QVERIFY2(byUnit.value(QStringLiteral("K1")) != QLatin1String("pending"),
                 qPrintable(byUnit.value(QStringLiteral("K1"))));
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
        QCOMPARE(watcher.exitCode(), 130);
        const QList<QByteArray> lines = watcher.readAllStandardOutput().split('\n');
        const QJsonObject first = QJsonDocument::fromJson(lines.front()).object();
        QVERIFY(first.contains("current"));
        QCOMPARE(first["serial"].toString(), QStringLiteral("W2"));
    }

    // SIGTERM while identify blinks or the station sets a unit up: the lamp is put back, the unit
    // under way is finished and recorded, and the code says it was interrupted.
    void sigtermEndsLineCommandsCleanly_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("events");
        QTest::addColumn<QString>("expected"); // in standard output, without its white space
        QTest::newRow("identify") << QStringList{"identify", "--json"} << QString()
                                  << QStringLiteral("\"lampRestored\":true");
        QTest::newRow("station") << QStringList{"station",        "PROFILE", "--ledger", "LEDGER",
                                                "--address-from", "3",       "--json"}
                                 << QStringLiteral("100 plug serial=P2,delay-us=400000")
                                 << QStringLiteral("\"passed\":2");
    }

    void sigtermEndsLineCommandsCleanly() {
        QFETCH(QStringList, args);
        QFETCH(QString, events);
        QFETCH(QString, expected);
        args.replaceInStrings(QStringLiteral("PROFILE"), file(QStringLiteral("line.json")));
        args.replaceInStrings(QStringLiteral("LEDGER"), file(QStringLiteral("station.sqlite")));
        QProcess p;
        prepare(p, QStringLiteral("serial=P1"));
        QProcessEnvironment env = p.processEnvironment();
        env.insert(QStringLiteral("KORL_SIM_EVENTS"), events);
        p.setProcessEnvironment(env);
        p.setArguments(args);
        p.start();
        QVERIFY(p.waitForStarted(5000));
        // The lamp blinks and the station's second unit, 400 ms an exchange, is under way.
        QTest::qWait(1000);
        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 130);
        const QByteArray out = p.readAllStandardOutput();
        QVERIFY2(QByteArray(out).replace(' ', "").replace('\n', "").contains(expected.toUtf8()),
                 out.constData());
    }

    // The manual page names the version --version gives, and its synopsis has the commands and,
    // for each, the options that the program's own help lists.
    void manualMatchesTheProgram() {
        QFile page(QStringLiteral(KORLCTL_MAN));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString man = QString::fromUtf8(page.readAll()).replace(QLatin1String("\\-"), "-");
        const QString version = run(QString(), {"--version"}).out.trimmed();
        QVERIFY2(man.section(QLatin1Char('\n'), 0, 0).contains(QLatin1Char('"') + version + '"'),
                 qPrintable(version));

        // One chunk per command between ".br" lines, after the section's heading line.
        const QStringList chunks = man.section(QStringLiteral(".SH"), 2, 2)
                                       .section(QLatin1Char('\n'), 1)
                                       .split(QStringLiteral("\n.br\n"));
        QStringList manCommands;
        for (const QString& chunk : chunks)
            manCommands << chunk.section(QLatin1Char('\n'), 0, 0).remove(QStringLiteral(".B "));
        static const QRegularExpression word(QStringLiteral("^[a-z]+$"));
        static const QRegularExpression option(QStringLiteral("\\[(-[-a-z]+)"));
        QStringList helpCommands;
        for (const QString& line : run(QString(), {"--help"}).out.split(QLatin1Char('\n'))) {
            if (!line.startsWith(QLatin1String("  korlctl ")))
                continue;
            QStringList words;
            for (const QString& token : line.trimmed().split(QLatin1Char(' ')))
                if (token == QLatin1String("korlctl") || word.match(token).hasMatch())
                    words << token;
                else
                    break;
            const QString command = words.join(QLatin1Char(' '));
            helpCommands << command;
            const int index = manCommands.indexOf(command);
            QVERIFY2(index >= 0, qPrintable(command));
            const QString& chunk = chunks.at(index);
            for (auto it = option.globalMatch(line); it.hasNext();) {
                const QString name = it.next().captured(1);
                QVERIFY2(chunk.contains(QStringLiteral("[ ") + name + QLatin1Char('\n')) ||
                             chunk.contains(QStringLiteral("[ ") + name + QStringLiteral(" ]")),
                         qPrintable(command + QLatin1Char(' ') + name));
            }
        }
        QCOMPARE(manCommands, helpCommands);
    }

    // Watching a silent module: Ctrl+C ends the wait for its answer (3000 ms) at once, with the
    // code of every interrupted command.
    void watchOnASilentModuleEndsOnCtrlC() {
        QProcess watcher;
        prepare(watcher, QStringLiteral("silent"));
        watcher.setArguments({"status", "--watch", "20"});
        watcher.start();
        QVERIFY(watcher.waitForStarted(5000));
        QTest::qWait(500); // inside the first answer wait
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(watcher.processId()), SIGINT);
        QVERIFY(watcher.waitForFinished(5000));
        // Generous against a loaded machine; the wait it replaces ran up to 2500 ms more.
        QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(watcher.exitStatus(), QProcess::NormalExit);
        QCOMPARE(watcher.exitCode(), 130);
    }
};

QTEST_GUILESS_MAIN(TestKorlctlProcess)
#include "tst_korlctlprocess.moc"
