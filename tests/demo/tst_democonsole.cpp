// The demo's console: what each line means (or why it is refused), and reading standard input
// through to its end, a last line without its newline included.
#include "ConsoleCommand.h"
#include "DemoConsole.h"
#include "DemoModules.h"
#include "ReportTap.h"
#include "TracingBackend.h"

#include <QSocketNotifier>
#include <QTest>

#include <cstring>
#include <unistd.h>

// Feeds lines of text to the demo's console and checks what becomes of them, first in the parser
// alone and then in a running console. The table-driven tests pass each line to parseConsoleLine
// and compare the command it returns, its error text, or the bytes putStatusValue writes from it.
// The later tests build a tap, a tracing backend, the modules and a DemoConsole afresh, and read
// the result back from the modules. The metatype declared here lets a command kind travel through
// a test table and be fetched by name.
Q_DECLARE_METATYPE(ConsoleCommand::Kind)

class TestDemoConsole : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs each test with the slot of the same name plus _data and runs it once per row,
    // so the two names must change together.
    void parse_data();
    void parse();
    void errorQuotesTheOperatorsText_data();
    void errorQuotesTheOperatorsText();
    void setValueBytes_data();
    void setValueBytes();
    void carriesOutOnTheSelectedModule();
    void readsStandardInputToItsEnd();
};

// What number and detail mean depends on kind. Error, None and Quit rows leave them at 0 and
// empty, and parse() does not look at them there.
void TestDemoConsole::parse_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<ConsoleCommand::Kind>("kind");
    QTest::addColumn<int>("number");     // module or milliseconds
    QTest::addColumn<QString>("detail"); // field name, on/off, or report hex

    using C = ConsoleCommand;
    QTest::newRow("empty") << "   " << C::None << 0 << "";
    QTest::newRow("comment") << "# plug 2" << C::None << 0 << "";
    // Without a number plug means module 1, whereas module has no default and is refused when
    // alone.
    QTest::newRow("plug default") << "plug" << C::Plug << 1 << "";
    QTest::newRow("plug 2, blanks") << "  plug\t2 " << C::Plug << 2 << "";
    QTest::newRow("unplug 2") << "unplug 2" << C::Unplug << 2 << "";
    QTest::newRow("module 2") << "module 2" << C::Module << 2 << "";
    QTest::newRow("set int") << "set Input1State 1" << C::Set << 0 << "Input1State";
    // The field is found whatever its case, and the command carries the table's own spelling:
    // current comes back as Current.
    QTest::newRow("set any case") << "SET current 900" << C::Set << 0 << "Current";
    QTest::newRow("set negative i32") << "set Voltage -5" << C::Set << 0 << "Voltage";
    QTest::newRow("set float") << "set ShuntResistance 0.0015" << C::Set << 0 << "ShuntResistance";
    QTest::newRow("answers off") << "answers off" << C::Answers << 0 << "off";
    QTest::newRow("answers ON") << "answers ON" << C::Answers << 0 << "on";
    QTest::newRow("delay") << "delay 1500" << C::Delay << 1500 << "";
    QTest::newRow("stall 0") << "stall 0" << C::Stall << 0 << "";
    // Bytes may stand apart or run together, and a lone digit counts as one byte: 000D0d 5 gives
    // 00 0d 0d 05. A longer group with an odd digit count, such as 00D, is refused.
    QTest::newRow("report words") << "report 00 0d 0D" << C::Report << 0 << "000d0d";
    QTest::newRow("report run together") << "report 000D0d 5" << C::Report << 0 << "000d0d05";
    QTest::newRow("quit") << "quit" << C::Quit << 0 << "";

    QTest::newRow("unknown") << "bogus 1" << C::Error << 0 << "";
    QTest::newRow("plug 0") << "plug 0" << C::Error << 0 << "";
    QTest::newRow("plug 3") << "plug 3" << C::Error << 0 << "";
    QTest::newRow("plug x") << "plug x" << C::Error << 0 << "";
    QTest::newRow("module alone") << "module" << C::Error << 0 << "";
    QTest::newRow("set unknown field") << "set Nothing 1" << C::Error << 0 << "";
    QTest::newRow("set a mark") << "set EndMark 13" << C::Error << 0 << "";
    QTest::newRow("set no value") << "set Current" << C::Error << 0 << "";
    QTest::newRow("set text") << "set Current abc" << C::Error << 0 << "";
    QTest::newRow("set u8 too big") << "set RunHours 256" << C::Error << 0 << "";
    QTest::newRow("set u16 negative") << "set Current -1" << C::Error << 0 << "";
    // One more than the largest signed 32-bit value, 2147483647.
    QTest::newRow("set i32 too big") << "set Voltage 2147483648" << C::Error << 0 << "";
    QTest::newRow("set int with point") << "set Current 9.5" << C::Error << 0 << "";
    QTest::newRow("set float comma") << "set ShuntResistance 0,5" << C::Error << 0 << "";
    QTest::newRow("set float inf") << "set ShuntCurrentMax inf" << C::Error << 0 << "";
    // 1e39 fits a double but not a single-precision float, whose largest value is about 3.4e38.
    QTest::newRow("set float beyond single") << "set ShuntCurrentMax 1e39" << C::Error << 0 << "";
    QTest::newRow("answers maybe") << "answers maybe" << C::Error << 0 << "";
    QTest::newRow("delay negative") << "delay -1" << C::Error << 0 << "";
    QTest::newRow("delay too long") << "delay 600001" << C::Error << 0 << "";
    QTest::newRow("stall alone") << "stall" << C::Error << 0 << "";
    QTest::newRow("report nothing") << "report" << C::Error << 0 << "";
    QTest::newRow("report odd hex") << "report 00D" << C::Error << 0 << "";
    QTest::newRow("report not hex") << "report 0G" << C::Error << 0 << "";
    QTest::newRow("quit with words") << "quit now" << C::Error << 0 << "";
}

void TestDemoConsole::parse() {
    QFETCH(QString, line);
    QFETCH(ConsoleCommand::Kind, kind);
    QFETCH(int, number);
    QFETCH(QString, detail);

    const ConsoleCommand c = parseConsoleLine(line);
    QCOMPARE(c.kind, kind);
    // The expected kind can steer the switch because the comparison above has already left the
    // test if the parsed kind differs.
    switch (kind) {
    case ConsoleCommand::Error:
        QVERIFY(!c.error.isEmpty());
        break;
    case ConsoleCommand::Plug:
    case ConsoleCommand::Unplug:
    case ConsoleCommand::Module:
        QCOMPARE(c.module, number);
        break;
    case ConsoleCommand::Delay:
    case ConsoleCommand::Stall:
        QCOMPARE(c.milliseconds, number);
        break;
    case ConsoleCommand::Set:
        // Must come before the next line, which dereferences the optional.
        QVERIFY(c.value.has_value());
        QCOMPARE(QLatin1String(c.value->field.name), detail);
        break;
    case ConsoleCommand::Answers:
        QCOMPARE(c.on, detail == QLatin1String("on"));
        break;
    case ConsoleCommand::Report:
        // toHex writes lower-case digits, so the detail column has to be lower case even where the
        // line typed is not.
        QCOMPARE(
            QByteArray(reinterpret_cast<const char*>(c.bytes.data()), qsizetype(c.bytes.size()))
                .toHex(),
            detail.toLatin1());
        break;
    default:
        break;
    }
}

// QString::arg replaces the lowest-numbered marker in the whole string, including text inserted by
// an earlier call. Each row therefore types markers where the message will quote them.
void TestDemoConsole::errorQuotesTheOperatorsText_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("module number") << "plug %1"
                                   << "'%1'";
    QTest::newRow("milliseconds") << "delay %1"
                                  << "'%1'";
    QTest::newRow("whole number") << "set Current %1"
                                  << "'%1'";
    QTest::newRow("decimal") << "set ShuntResistance %2"
                             << "'%2'";
    QTest::newRow("field") << "set %1%2 5"
                           << "'%1%2'";
    QTest::newRow("hex") << "report %1"
                         << "'%1'";
    QTest::newRow("command") << "%1 2"
                             << "'%1'";
}

// Markers in what the operator typed stay as typed: no later argument fills them in.
void TestDemoConsole::errorQuotesTheOperatorsText() {
    QFETCH(QString, line);
    QFETCH(QString, quoted);
    const ConsoleCommand c = parseConsoleLine(line);
    QCOMPARE(c.kind, ConsoleCommand::Error);
    QVERIFY2(c.error.contains(quoted), qPrintable(c.error));
    // Equal counts show that no marker was lost from the quoted text and none of the message's own
    // was left unfilled; the field row, for instance, must show exactly two.
    QCOMPARE(c.error.count(QLatin1Char('%')), quoted.count(QLatin1Char('%')));
}

// Where `set` puts each kind of value: offset and byte order as the module sends them.
void TestDemoConsole::setValueBytes_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("bytes");
    // An empty byte array marks a line that must be refused; the offset is then unused.
    QTest::newRow("u8 too big refused") << "set ModbusAddress 300" << 16 << QByteArray(); // refused
    QTest::newRow("u8 at 16") << "set ModbusAddress 42" << 16 << QByteArray::fromHex("2a");
    // 258 is 0x0102, stored low byte first as 02 01.
    QTest::newRow("u16 at odd 21") << "set PortCounter 258" << 21 << QByteArray::fromHex("0201");
    QTest::newRow("u16 at 36") << "set Current 900" << 36 << QByteArray::fromHex("8403");
    QTest::newRow("negative i32 at odd 23")
        << "set Voltage -2" << 23 << QByteArray::fromHex("feffffff");
    // 40000 is 0x9C40, widened to four bytes: 40 9c 00 00.
    QTest::newRow("i32 at odd 27")
        << "set VoltageThreshold 40000" << 27 << QByteArray::fromHex("409c0000");
    // 1.5 is 0x3FC00000 in single precision, again low byte first.
    QTest::newRow("float at 40") << "set ShuntCurrentMax 1.5" << 40
                                 << QByteArray::fromHex("0000c03f");
}

void TestDemoConsole::setValueBytes() {
    QFETCH(QString, line);
    QFETCH(int, offset);
    QFETCH(QByteArray, bytes);
    const ConsoleCommand c = parseConsoleLine(line);
    if (bytes.isEmpty()) {
        QCOMPARE(c.kind, ConsoleCommand::Error);
        return;
    }
    QCOMPARE(c.kind, ConsoleCommand::Set);
    // Starts as zeros and is compared whole, so a byte written outside the field fails the test
    // too.
    std::array<uint8_t, 64> data{};
    putStatusValue(data, *c.value);
    QByteArray expected(64, '\0');
    expected.replace(offset, bytes.size(), bytes);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(data.data()), 64).toHex(), expected.toHex());
}

// Lines act on the module chosen last; a refused line leaves everything as it was.
void TestDemoConsole::carriesOutOnTheSelectedModule() {
    auto tap = std::make_shared<ReportTap>(false);
    TracingBackend backend(tap);
    DemoModules modules(backend, nullptr);
    DemoConsole console(modules, *tap, [] {});
    // The last two lines are refused: the delay stays 250 and the selection stays on module 2.
    for (const char* line : {"module 2", "plug 2", "delay 250", "stall 100", "answers off",
                             "set Input2State 1", "delay -5", "module 3"})
        console.handleLine(QLatin1String(line));
    QCOMPARE(modules.selected(), 2);
    QVERIFY(modules.isPlugged(2));
    QVERIFY(!modules.isPlugged(1));
    QCOMPARE(modules.answerDelay(), 250);
    QCOMPARE(modules.writeStall(), 100);
    QVERIFY(!modules.answers());
    QCOMPARE(int(modules.status().Input2State), 1);

    // Delay, stall, answers and status belong to each module, so module 1 still shows its initial
    // values.
    console.handleLine(QStringLiteral("module 1"));
    QCOMPARE(modules.answerDelay(), 0);
    QCOMPARE(modules.writeStall(), 0);
    QVERIFY(modules.answers());
    QCOMPARE(int(modules.status().Input2State), 0);
}

// Standard input replaced by a pipe: lines written in pieces are carried out once whole, a last
// line without its newline at the end of the input too, and at the end the console stops.
void TestDemoConsole::readsStandardInputToItsEnd() {
    int fds[2];
    QVERIFY(::pipe(fds) == 0);
    const int savedStdin = ::dup(STDIN_FILENO);
    QVERIFY(::dup2(fds[0], STDIN_FILENO) >= 0);
    ::close(fds[0]);
    // Puts standard input back on every way out, including the early return of a failed check.
    // Declared before the console, it is destroyed after it, so the console never outlives the
    // pipe on its descriptor.
    struct Restore {
        int saved;
        ~Restore() {
            ::dup2(saved, STDIN_FILENO);
            ::close(saved);
        }
    } restore{savedStdin};

    auto tap = std::make_shared<ReportTap>(false);
    TracingBackend backend(tap);
    DemoModules modules(backend, nullptr);
    bool quitCalled = false;
    DemoConsole console(modules, *tap, [&] { quitCalled = true; });
    QVERIFY(console.start());
    auto* notifier = console.findChild<QSocketNotifier*>();
    QVERIFY(notifier);

    // A failed check in here returns from the lambda only; the failure is recorded but the test
    // body goes on.
    const auto send = [&](const char* text) {
        QVERIFY(::write(fds[1], text, std::strlen(text)) == qsizetype(std::strlen(text)));
    };
    // Ends in the middle of a word. Waiting for the first line's effect makes sure this piece has
    // been read before the rest is sent, so the console must join set Run and Hours 3 itself.
    send("set ModbusAddress 9\nset Run");
    QTRY_COMPARE(int(modules.status().ModbusAddress), 9);
    send("Hours 3\nnonsense\nplug 2\n");
    // Plug 2 comes last, so once it shows, the lines before it have been dealt with and RunHours
    // needs no wait. It also shows that the refused line did not stop the reading.
    QTRY_VERIFY(modules.isPlugged(2));
    QCOMPARE(int(modules.status().RunHours), 3);
    send("set RunMinutes 7"); // no newline: carried out at the end of the input
    ::close(fds[1]);
    // Closing the only write end gives the reader its end of input. The unfinished line must have
    // taken effect by the time the notifier is off, as the next check does not wait.
    QTRY_VERIFY(!notifier->isEnabled());
    QCOMPARE(int(modules.status().RunMinutes), 7);
    // The end of the input stops the reading only; it does not call the quit callback.
    QVERIFY(!quitCalled);
}

// Needs no window, but the notifier and the waiting checks need the event loop of a core
// application.
QTEST_GUILESS_MAIN(TestDemoConsole)
#include "tst_democonsole.moc"
