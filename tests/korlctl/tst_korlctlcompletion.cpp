// The bash completion, run in bash over korlctl-sim: it offers exactly the command table's words
// and each command's options, skips option values when it finds the command, and asks the
// program for the modules -m takes.
#include "CommandTable.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace korlctl;

// Tests never type at a live prompt: complete() sets bash's completion variables by hand, calls
// the script's function through run(), and compares COMPREPLY. The script under test is the text
// the simulator printed in initTestCase(), so that slot has to run first.
class TestKorlctlCompletion : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of the printed script inside m_dir; run() sources it in a new bash on each call.
    QString m_script;
    // Stays empty when no bash is found, and the skip in initTestCase() then skips the whole
    // class.
    QString m_bash;

    // Runs body after sourcing the script and returns its non-empty output lines. words arrive as
    // $1, $2 and so on, so spaces and empty words survive without quoting.
    QStringList run(const QString& body, const QStringList& words,
                    const QString& modules = QString()) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Set even when empty, so that a value inherited from the developer's environment cannot
        // add modules to a test.
        env.insert(QStringLiteral("KORL_SIM_MODULES"), modules);
        env.insert(QStringLiteral("KORL_LOCK_DIR"), m_dir.path());
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        p.setProcessEnvironment(env);
        // The first argument after the -c text becomes $0, which is why m_script precedes the
        // words. Startup files are skipped so that a user's own completions stay out, and a script
        // that fails to source ends with exit code 9.
        p.start(m_bash, QStringList{"--norc", "--noprofile", "-c",
                                    "source \"$0\" || exit 9\n" + body, m_script} +
                            words);
        // A timeout or a failed body only warns here; the test itself fails later, when the
        // replies differ from what it expects.
        if (!p.waitForFinished(20000) || p.exitCode() != 0)
            qWarning() << p.readAllStandardError();
        // With an empty COMPREPLY, printf still prints one newline; dropping empty parts turns
        // that into an empty list.
        return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    // COMPREPLY for the command line `korlctl words...`, whose last word is the one completed.
    QStringList complete(const QStringList& words, const QString& modules = QString()) {
        // Word 0 is the program, so the last word's index equals the number of arguments: for
        // {"status", "-m", ""} $# is 3 and COMP_WORDS[3] is the empty word being completed.
        QStringList replies = run(QStringLiteral("COMP_WORDS=(" KORLCTL_SIM " \"$@\")\n"
                                                 "COMP_CWORD=$#\n_korlctl\n"
                                                 "printf '%s\\n' \"${COMPREPLY[@]}\""),
                                  words, modules);
        // The order of the replies is not tested, so expected lists must be written in sorted
        // order. Duplicates are kept, and a word offered twice fails the comparison.
        replies.sort();
        return replies;
    }

    static QStringList sorted(QStringList list) {
        list.sort();
        return list;
    }

private slots:
    void initTestCase() {
        m_bash = QStandardPaths::findExecutable(QStringLiteral("bash"));
        if (m_bash.isEmpty())
            QSKIP("no bash here");
        QProcess p;
        p.start(QStringLiteral(KORLCTL_SIM), {"--completion", "bash"});
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
        const QByteArray script = p.readAllStandardOutput();
        m_script = m_dir.filePath(QStringLiteral("korlctl"));
        QFile file(m_script);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(script) == script.size());
        // Closing flushes QFile's buffer; the bash processes started later would otherwise read an
        // incomplete script.
        file.close();
        // What the build installs is what the program prints.
        QFile built(QStringLiteral(KORLCTL_COMPLETION));
        QVERIFY2(built.open(QIODevice::ReadOnly), KORLCTL_COMPLETION);
        QCOMPARE(built.readAll(), script);
    }

    void registersForKorlctl() {
        // The other tests call _korlctl directly, so this is the check that bash itself would call
        // it for korlctl.
        QCOMPARE(run(QStringLiteral("complete -p korlctl"), {}),
                 QStringList{"complete -F _korlctl korlctl"});
        QCOMPARE(complete({"pro"}), QStringList{"profile"});
    }

    // Every entry of the command table: its words are offered, and after them exactly its
    // options with --help.
    void offersTheTableExactly() {
        QStringList top;
        for (const CommandEntry& entry : commandTable()) {
            // Commands of two words share their first word, which must be expected only once.
            if (!top.contains(entry.words.front()))
                top << entry.words.front();
            if (entry.words.size() > 1) {
                // An empty second word asks for all subcommands; contains() is enough because the
                // siblings are offered with it.
                QVERIFY2(complete({entry.words.front(), QString()}).contains(entry.words.at(1)),
                         qPrintable(entry.words.join(' ')));
            }
            QStringList options{"--help"};
            for (Option option : entry.options) {
                const OptionInfo& info = optionInfo(option);
                if (info.shortName)
                    options << QString::fromUtf8(info.shortName);
                options << QString::fromUtf8(info.longName);
            }
            // A lone "-" matches short and long options alike, so one missing or extra option
            // fails the comparison.
            QCOMPARE(complete(entry.words + QStringList{"-"}), sorted(options));
        }
        QCOMPARE(complete({QString()}), sorted(top));
        QCOMPARE(complete({"-"}), sorted({"--help", "--version"}));
    }

    // Where the command is found although options and their values stand before it or in it.
    void findsTheCommandPastOptions_data() {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QStringList>("expected");
        // "status" is the value of -m here, so "ge" is still the command being typed.
        QTest::newRow("value of -m") << QStringList{"-m", "status", "ge"} << QStringList{"get"};
        QTest::newRow("--watch with a count")
            << QStringList{"status", "--watch", "100", "--j"} << QStringList{"--json"};
        // "statu" is no number, so it is taken as the command and not as the count of --watch.
        QTest::newRow("--watch without one")
            << QStringList{"--watch", "statu"} << QStringList{"status"};
        QTest::newRow("subcommand after an option")
            << QStringList{"profile", "--json", "ap"} << QStringList{"apply"};
        QTest::newRow("argument of profile apply")
            << QStringList{"profile", "apply", "line.json", "--rep"} << QStringList{"--report"};
        QTest::newRow("set keys") << QStringList{"set", "wake-r"}
                                  << QStringList{"wake-relay=", "wake-rs232="};
        // An empty list also means that no file names are offered in place of the number.
        QTest::newRow("no guess at a number")
            << QStringList{"calibrate", "shunt", "--current-max", ""} << QStringList{};
    }

    // After "=" a set key's value where it is one of a few words, both as bash splits the word
    // at "=" (its default COMP_WORDBREAKS) and as one word; --result's words.
    void valuesOfKeysAndOptions_data() {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("flag, one word")
            << QStringList{"set", "wake-lamp="} << QStringList{"wake-lamp=off", "wake-lamp=on"};
        QTest::newRow("sleep mode, one word, begun")
            << QStringList{"set", "sleep-mode=t"} << QStringList{"sleep-mode=timer"};
        // When bash splits at "=", the word being completed no longer holds the key, so the
        // replies are bare values; as one word they repeat "key=".
        QTest::newRow("flag, split at =")
            << QStringList{"set", "address=5", "lamp", "="} << QStringList{"off", "on"};
        // Sorted as text, so "115200" comes before "19200".
        QTest::newRow("speed, split at =, begun")
            << QStringList{"set", "speed", "=", "1"} << QStringList{"115200", "19200"};
        QTest::newRow("speed, every one")
            << QStringList{"set", "-m", "1", "speed="}
            << QStringList{"speed=115200", "speed=19200", "speed=38400",
                           "speed=4800",   "speed=57600", "speed=9600"};
        QTest::newRow("no guess at an address")
            << QStringList{"set", "address", "="} << QStringList{};
        QTest::newRow("no guess at a time") << QStringList{"set", "run="} << QStringList{};
        QTest::newRow("keys again after a value")
            << QStringList{"set", "lamp", "=", "on", "sleep-"} << QStringList{"sleep-mode="};
        QTest::newRow("--result") << QStringList{"ledger", "--result", ""}
                                  << QStringList{"failed", "passed", "unconfirmed"};
        QTest::newRow("--result, begun")
            << QStringList{"ledger", "export", "x.csv", "--result", "u"}
            << QStringList{"unconfirmed"};
    }

    void valuesOfKeysAndOptions() {
        QFETCH(QStringList, words);
        QFETCH(QStringList, expected);
        QCOMPARE(complete(words), expected);
    }

    // Each place that takes a file offers the files of its kinds (any letter case) and folders,
    // and nothing where no file is taken.
    void filesOfTheKindsTaken_data() {
        QTest::addColumn<QStringList>("words"); // the last word gets the fixture folder before it
        QTest::addColumn<QStringList>("expected");
        // The upper-case A.JSON shows that letter case is ignored, and it sorts before the
        // lower-case names.
        const QStringList profiles{"A.JSON", "line.json", "sub"};
        QTest::newRow("profile apply") << QStringList{"profile", "apply", ""} << profiles;
        QTest::newRow("profile save")
            << QStringList{"profile", "save", "l"} << QStringList{"line.json"};
        QTest::newRow("station") << QStringList{"station", ""} << profiles;
        QTest::newRow("--values") << QStringList{"station", "line.json", "--values", ""}
                                  << QStringList{"sub", "v.csv"};
        QTest::newRow("--ledger") << QStringList{"ledger", "--ledger", ""}
                                  << QStringList{"ledger.sqlite", "sub"};
        QTest::newRow("--report") << QStringList{"profile", "apply", "line.json", "--report", ""}
                                  << QStringList{"r.jsonl", "sub", "v.csv"};
        QTest::newRow("log --csv")
            << QStringList{"log", "--csv", ""} << QStringList{"sub", "v.csv"};
        QTest::newRow("log --jsonl")
            << QStringList{"log", "--jsonl", ""} << QStringList{"r.jsonl", "sub"};
        QTest::newRow("ledger export") << QStringList{"ledger", "export", ""}
                                       << QStringList{"A.JSON", "line.json", "sub", "v.csv"};
        // Under ledger --csv is a switch, while under log it takes a file.
        QTest::newRow("ledger's --csv takes none")
            << QStringList{"ledger", "--csv", ""} << QStringList{};
    }

    void filesOfTheKindsTaken() {
        QFETCH(QStringList, words);
        QFETCH(QStringList, expected);
        const QString folder = m_dir.filePath(QStringLiteral("files")) + QLatin1Char('/');
        // The first data row creates the files and the later rows reuse them, as m_dir lives as
        // long as the test object.
        if (!QDir(folder).exists()) {
            QVERIFY(QDir().mkpath(folder + QStringLiteral("sub")));
            // notes.txt and json are expected nowhere; json has the letters of the extension but
            // no dot.
            for (const char* name : {"A.JSON", "line.json", "v.csv", "ledger.sqlite", "r.jsonl",
                                     "notes.txt", "json"}) {
                QFile file(folder + QLatin1String(name));
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
        }
        // An empty last word becomes the folder itself with its slash, and "l" becomes a name
        // begun inside it.
        words.last().prepend(folder);
        QStringList found;
        for (const QString& reply : complete(words))
            found << QString(reply).remove(folder);
        QCOMPARE(found, expected);
    }

    void findsTheCommandPastOptions() {
        QFETCH(QStringList, words);
        QFETCH(QStringList, expected);
        QCOMPARE(complete(words), expected);
    }

    void modulesComeFromTheProgram() {
        const QString modules = QStringLiteral("serial=000101;serial=000102,path=/dev/x y");
        QCOMPARE(complete({"status", "-m", "0001"}, modules), QStringList({"000101", "000102"}));
        // The space comes back escaped with a backslash, so that the shell reads the path as one
        // word.
        QCOMPARE(complete({"get", "--module", "/dev/"}, modules), QStringList{"/dev/x\\ y"});
        QCOMPARE(complete({"status", "-m", ""}, QString()), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestKorlctlCompletion)
#include "tst_korlctlcompletion.moc"
