// What korlctl takes from outside, end to end over simulated modules: names and values reach the
// terminal as plain text; a values file's cells follow `set`'s rules and words; a values file as a
// Russian-locale spreadsheet saves it is taken; serials compare in the ledger's form.
#include "ExitCode.h"
#include "InProcessRun.h"
#include "Ledger.h"
#include "LedgerRig.h"
#include "SimModules.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using namespace korlctl;

namespace {

// The profile the rows apply, with a place for a key or a value of the row's own.
const char* const ProfileTemplate = R"({"format": "korl-profile", "version": 1,
  "settings": {"speed": 19200, "address": 9, "run": "%RUN", "sleep": "00:05:00",
               "sleep-mode": "modbus", "threshold": 11000%KEY},
  "wake": {"relay": true, "24v": false, "rs232": false, "lamp": true}})";

QByteArray profileWith(const QByteArray& run, const QByteArray& key = {}) {
    return QByteArray(ProfileTemplate).replace("%RUN", run).replace("%KEY", key);
}

struct Rig : LedgerRig {
    using LedgerRig::LedgerRig;

    void seedLedger(const QString& name) const {
        QString error;
        const auto opened = Ledger::open(ledger(), &error);
        QVERIFY2(opened, qPrintable(error));
        LedgerRecord row;
        row.station = QStringLiteral("s") + name;
        row.operatorName = QStringLiteral("o") + name;
        row.profileName = QStringLiteral("p") + name;
        row.command = QStringLiteral("profile apply");
        row.serial = QStringLiteral("A1");
        row.result = QLatin1String(LedgerResult::Passed);
        QVERIFY2(opened->record(row, &error), qPrintable(error));
    }
};

// `text` as a JSON string's inside.
QByteArray jsonEscaped(const QString& text) {
    QByteArray out;
    for (const QChar c : text) {
        if (c.unicode() < 0x20)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUtf8();
        else
            out += QString(c).toUtf8();
    }
    return out;
}

} // namespace

class TestKorlctlOutside : public QObject {
    Q_OBJECT

private slots:
    // ESC (and with it every escape sequence), NUL, a mark that turns the text's direction and a
    // line break, in every name and value a message carries: each is shown replaced, never
    // raw, and a name that would go into every ledger row is refused at once.
    void outsideTextIsPrintedPlain_data() {
        QTest::addColumn<QString>("injected");   // "x", the character, "y"
        QTest::addColumn<QString>("fileName");   // a fixture in the rig's folder ("%1": injected)
        QTest::addColumn<QByteArray>("content"); // "%1": injected, "%J": as JSON writes it
        QTest::addColumn<bool>("seed");          // a ledger row with station, operator, profile
        QTest::addColumn<QStringList>("args");   // "%1": injected, "%F": the fixture, "%D": folder
        QTest::addColumn<bool>("echoed");        // the message names it (some refuse it unnamed)
        QTest::addColumn<bool>("refusedAtInput");

        const QByteArray profile = profileWith("01:00:00");
        const QByteArray valuesCsv = "serial,address\nA1,1\n";
        struct Row {
            const char* message;
            QString fileName;
            QByteArray content;
            bool seed;
            QStringList args;
            bool nulEchoed; // a NUL inside a file's text is refused without quoting the text
            bool refused = false;
        };
        const std::vector<Row> rows = {
            {"profile file name", {}, {}, false, {"profile", "apply", "%D/p%1.json"}, true},
            {"profile key",
             "p.json",
             profileWith("01:00:00", ", \"k%J\": 1"),
             false,
             {"profile", "apply", "%F"},
             true},
            {"profile value",
             "p.json",
             profileWith("0%J"),
             false,
             {"profile", "apply", "%F"},
             true},
            {"--report extension",
             "p.json",
             profile,
             false,
             {"profile", "apply", "%F", "--report", "%D/r%1.txt"},
             true},
            {"--report folder",
             "p.json",
             profile,
             false,
             {"profile", "apply", "%F", "--report", "%D/no%1/r.csv"},
             true},
            {"--values missing",
             "p.json",
             profile,
             false,
             {"profile", "apply", "%F", "--values", "%D/v%1.csv"},
             true},
            {"--values name in a refusal",
             "v%1.csv",
             "serial,address\nA1,x\n",
             false,
             {"station", "%D/p.json", "--values", "%F"},
             true},
            {"--values name in a unit's refusal",
             "v%1.csv",
             "serial,address\nB1,1\n",
             false,
             {"profile", "apply", "%D/p.json", "--values", "%F"},
             true},
            {"--values cell",
             "v.csv",
             "serial,address\nA1,\"1%1\"\n",
             false,
             {"profile", "apply", "%D/p.json", "--values", "%F"},
             false},
            {"--values key",
             "v.csv",
             "serial,\"k%1\"\nA1,1\n",
             false,
             {"profile", "apply", "%D/p.json", "--values", "%F"},
             false},
            {"--values serial",
             "v.csv",
             "serial,address\n\"A%1\",1\n\"A%1\",2\n",
             false,
             {"profile", "apply", "%D/p.json", "--values", "%F"},
             false},
            {"log --csv", {}, {}, false, {"log", "--csv", "%D/no%1/l.csv", "--count", "1"}, true},
            {"profile save", {}, {}, false, {"profile", "save", "%D/s%1.json"}, true},
            {"ledger export", {}, {}, true, {"ledger", "export", "%D/e%1.csv"}, true},
            {"ledger --csv", {}, {}, true, {"ledger", "--csv"}, true},
            {"ledger table", {}, {}, true, {"ledger"}, true},
            {"ledger address",
             {},
             {},
             false,
             {"set", "lamp=on", "--ledger", "%D/no%1/l.sqlite"},
             true},
            {"set value", {}, {}, false, {"set", "run=0%1"}, true},
            {"-m", {}, {}, false, {"status", "-m", "m%1"}, true},
            {"--station", {}, {}, false, {"set", "lamp=on", "--station", "s%1"}, true, true},
            {"--operator", {}, {}, false, {"set", "lamp=on", "--operator", "o%1"}, true, true},
        };
        const std::pair<const char*, QChar> characters[] = {{"ESC", QChar(0x1B)},
                                                            {"NUL", QChar(0)},
                                                            {"U+202E", QChar(0x202E)},
                                                            {"LF", QChar('\n')}};
        for (const Row& row : rows)
            for (const auto& [name, c] : characters) {
                const QString injected = QStringLiteral("x") + c + QStringLiteral("y");
                const bool nulInText = c == QChar(0) && !row.content.isEmpty() &&
                                       !row.fileName.contains(QLatin1String("%1"));
                QTest::addRow("%s, %s", row.message, name)
                    << injected << row.fileName << row.content << row.seed << row.args
                    << (!nulInText || row.nulEchoed) << row.refused;
            }
    }

    void outsideTextIsPrintedPlain() {
        QFETCH(QString, injected);
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(bool, seed);
        QFETCH(QStringList, args);
        QFETCH(bool, echoed);
        QFETCH(bool, refusedAtInput);
        Rig rig(QStringLiteral("serial=A1"));
        rig.file(QStringLiteral("p.json"), profileWith("01:00:00"));
        QString fixture;
        if (!fileName.isEmpty()) {
            // A NUL cannot be part of a file's name: that fixture is named without it.
            QString name = fileName;
            name.replace(QLatin1String("%1"), QString(injected).remove(QChar(0)));
            fixture = rig.file(name, QByteArray(content)
                                         .replace("%1", injected.toUtf8())
                                         .replace("%J", jsonEscaped(injected)));
            if (injected.contains(QChar(0)) && fileName.contains(QLatin1String("%1")))
                fixture = rig.dir.filePath(QString(fileName).replace(QLatin1String("%1"),
                                                                     injected)); // refused
        }
        if (seed)
            rig.seedLedger(injected);
        for (QString& arg : args)
            arg = arg.replace(QLatin1String("%F"), fixture)
                      .replace(QLatin1String("%D"), rig.dir.path())
                      .replace(QLatin1String("%1"), injected);

        const Result r = rig.run(args);
        const QString shown = r.out + r.err;
        for (const QChar raw : {QChar(0x1B), QChar(0), QChar(0x202E)})
            QVERIFY2(!shown.contains(raw), qPrintable(shown.toHtmlEscaped()));
        QVERIFY2(!shown.contains(QStringLiteral("x\ny")), qPrintable(shown));
        if (echoed)
            QVERIFY2(shown.contains(QStringLiteral("x\uFFFDy")), qPrintable(shown));
        if (refusedAtInput) {
            QCOMPARE(r.code, int(ExitBadInput));
            QVERIFY(rig.modules[0]->writtenReports().empty());
        }
    }

    // A cell is read as `set` reads the same text: taken alike, or refused in the same words
    // after the cell's line and column.
    void valuesCellsFollowSet_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain number") << "address"
                                      << "11";
        QTest::newRow("with a plus") << "address"
                                     << "+11";
        QTest::newRow("leading space") << "address"
                                       << " 11";
        QTest::newRow("trailing space") << "address"
                                        << "11 ";
        QTest::newRow("0x hexadecimal") << "address"
                                        << "0x0b";
        QTest::newRow("$ hexadecimal") << "address"
                                       << "$7F";
        QTest::newRow("decimal comma") << "threshold"
                                       << "1,5";
        QTest::newRow("beyond 32 bits") << "threshold"
                                        << "99999999999";
        QTest::newRow("out of range") << "address"
                                      << "128";
        QTest::newRow("negative") << "address"
                                  << "-1";
        QTest::newRow("interval") << "run"
                                  << "0:30:0";
        QTest::newRow("mode") << "sleep-mode"
                              << "modbusx";
        QTest::newRow("mode in capitals") << "sleep-mode"
                                          << "TIMER";
        QTest::newRow("flag") << "lamp"
                              << "yes";
        QTest::newRow("escape in a value") << "address"
                                           << "1\x1b[2J";
    }

    void valuesCellsFollowSet() {
        QFETCH(QString, key);
        QFETCH(QString, text);
        Rig bySet(QStringLiteral("serial=A1"));
        const Result set = bySet.run({"set", key + QLatin1Char('=') + text});

        Rig byFile(QStringLiteral("serial=A1"));
        const QString profile = byFile.file(QStringLiteral("p.json"), profileWith("01:00:00"));
        QString cell = text;
        cell.replace(QLatin1Char('"'), QLatin1String("\"\""));
        const QString values =
            byFile.file(QStringLiteral("v.csv"),
                        (QStringLiteral("serial,%1\r\nA1,\"%2\"\r\n").arg(key, cell)).toUtf8());
        const Result apply = byFile.run({"profile", "apply", profile, "--values", values});

        QCOMPARE(apply.code, set.code);
        if (set.code == ExitDone) {
            QCOMPARE(byFile.modules[0]->status().ModbusAddress,
                     key == QLatin1String("address") ? bySet.modules[0]->status().ModbusAddress
                                                     : uint8_t(9));
            return;
        }
        QVERIFY2(set.err.startsWith(QStringLiteral("korlctl: ")), qPrintable(set.err));
        const QString words = set.err.mid(QStringLiteral("korlctl: ").size());
        QVERIFY2(apply.err.endsWith(QStringLiteral(", строка 2, столбец 2: ") + words),
                 qPrintable(apply.err + QStringLiteral(" / ") + set.err));
        QVERIFY(byFile.modules[0]->writtenReports().empty());
    }

    // Saved by a spreadsheet under a Russian locale: semicolons, Windows-1251, CRLF, a Cyrillic
    // serial and a quoted cell.
    void russianSpreadsheetValuesFileIsTaken() {
        Rig rig(QStringLiteral("serial=КР-7;serial=A 2"));
        const QString profile = rig.file(QStringLiteral("p.json"), profileWith("01:00:00"));
        const QString values = rig.file(QStringLiteral("v.csv"), "serial;address;speed\r\n"
                                                                 "\xCA\xD0-7;12;9600\r\n"
                                                                 "\"A 2\";13;9600\r\n");
        const Result r = rig.run({"profile", "apply", profile, "--all", "--values", values});
        QVERIFY2(r.code == ExitDone, qPrintable(r.out + r.err));
        QCOMPARE(rig.modules[0]->status().ModbusAddress, uint8_t(12));
        QCOMPARE(rig.modules[1]->status().ModbusAddress, uint8_t(13));
        QCOMPARE(rig.modules[1]->status().BaudRate, uint32_t(9600));
    }

    // A module's serial holding a control character is kept as printable() leaves it; a values
    // file row, the ledger's rows and -m find it by either form.
    void serialsCompareInOneForm() {
        Rig rig(QStringLiteral("strings=K\\e7"));
        const QString raw = QStringLiteral("K\x1b") + QStringLiteral("7");
        const QString kept = QStringLiteral("K\uFFFD7");
        const QString profile = rig.file(QStringLiteral("p.json"), profileWith("01:00:00"));
        // The serial as `list` and the ledger show it.
        const QString values = rig.file(QStringLiteral("v.csv"), "serial,address\nK\xEF\xBF\xBD"
                                                                 "7,21\n");
        Result r = rig.run({"profile", "apply", profile, "--values", values});
        QVERIFY2(r.code == ExitDone, qPrintable(r.out + r.err));
        QCOMPARE(rig.modules[0]->status().ModbusAddress, uint8_t(21));
        for (const QString& serial : {raw, kept}) {
            r = rig.run({"ledger", "--csv", "--serial", serial});
            QVERIFY2(r.code == ExitDone, qPrintable(r.err));
            QCOMPARE(r.out.count(QStringLiteral("\r\n")), 2); // the header and the row
            r = rig.run({"status", "-m", serial});
            QVERIFY2(r.code == ExitDone, qPrintable(r.err));
        }
    }
};

QTEST_GUILESS_MAIN(TestKorlctlOutside)
#include "tst_korlctloutside.moc"
