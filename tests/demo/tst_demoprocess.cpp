// The demo program as a whole: started with --trace and driven through its console, it prints
// every report both ways in the trace format, carries out plug, unplug, set, report and answers
// off, and ends with exit code 0 on quit.
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdlib>

namespace {

constexpr int StepMs = 10000; // ample: a lost answer alone takes the program over 3 s

struct TraceLine {
    double ms = 0;
    bool out = false;
    QByteArray bytes;
};

} // namespace

class TestDemoProcess : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void scriptedSession();
    void terminationSignalClosesTheWindow_data();
    void terminationSignalClosesTheWindow();
    void terminationSignalEndsAConsoleFlood();

private:
    void send(const QByteArray& lines) { QVERIFY(m_demo.write(lines) == lines.size()); }
    void collect();
    // Trace lines from index `from` on.
    QList<TraceLine> traceFrom(qsizetype from) const { return m_trace.mid(from); }
    bool anyFrom(qsizetype from, const std::function<bool(const TraceLine&)>& match) const {
        const QList<TraceLine> lines = traceFrom(from);
        return std::any_of(lines.begin(), lines.end(), match);
    }

    QProcess m_demo;
    QByteArray m_partial;
    QList<TraceLine> m_trace;
    QStringList m_errors;
    QStringList m_malformed;
};

void TestDemoProcess::init() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_demo.setProcessEnvironment(env);
    m_demo.setProcessChannelMode(QProcess::SeparateChannels);
    connect(&m_demo, &QProcess::readyReadStandardOutput, this, &TestDemoProcess::collect);
    // KORL_DEMO_PROGRAM runs another build of the demo through the same checks (the Windows
    // one under Wine, through a script that starts it).
    const QString program =
        qEnvironmentVariable("KORL_DEMO_PROGRAM", QStringLiteral(DEMO_EXECUTABLE));
    m_demo.start(program, {QStringLiteral("--trace")});
    QVERIFY(m_demo.waitForStarted());
}

void TestDemoProcess::cleanup() {
    if (m_demo.state() != QProcess::NotRunning) {
        m_demo.kill();
        m_demo.waitForFinished();
    }
}

void TestDemoProcess::collect() {
    static const QRegularExpression traceFormat(
        QStringLiteral("^(\\d+\\.\\d{3}) (OUT|IN)((?: [0-9A-F]{2})+)$"));
    m_partial += m_demo.readAllStandardOutput();
    for (qsizetype end; (end = m_partial.indexOf('\n')) >= 0;) {
        QByteArray bytes = m_partial.left(end);
        if (bytes.endsWith('\r')) // a Windows build writes its lines as text: CRLF
            bytes.chop(1);
        const QString line = QString::fromUtf8(bytes);
        m_partial.remove(0, end + 1);
        if (line.startsWith(QLatin1String("error:"))) {
            m_errors << line;
            continue;
        }
        const QRegularExpressionMatch m = traceFormat.match(line);
        if (!m.hasMatch()) {
            m_malformed << line;
            continue;
        }
        TraceLine t;
        t.ms = m.captured(1).toDouble();
        t.out = m.captured(2) == QLatin1String("OUT");
        t.bytes = QByteArray::fromHex(m.captured(3).toLatin1());
        m_trace << t;
    }
}

void TestDemoProcess::scriptedSession() {
    const auto isStatusRequest = [](const TraceLine& t) {
        return t.out && t.bytes.size() >= 2 && t.bytes[0] == 0 && t.bytes[1] == 0x0D;
    };
    const auto isIn = [](const TraceLine& t) { return !t.out; };

    // Module 1 is plugged in at start: the program asks for its status and is answered.
    QTRY_VERIFY_WITH_TIMEOUT(anyFrom(0, isIn), StepMs);

    // Refused lines: one error line each, nothing else changes.
    send("bogus\nset Current abc\n");
    QTRY_COMPARE_WITH_TIMEOUT(m_errors.size(), 2, StepMs);
    QVERIFY(m_errors[0].startsWith(QLatin1String("error: ")));

    // Unplugged, the program stops asking; plugged in again, it asks and is answered again.
    send("unplug\n");
    QTest::qWait(1000);
    const qsizetype unplugged = m_trace.size();
    QTest::qWait(1000);
    QVERIFY2(!anyFrom(unplugged, isStatusRequest), "status requests after the unplug");
    send("plug\n");
    QTRY_VERIFY_WITH_TIMEOUT(anyFrom(unplugged, isStatusRequest) && anyFrom(unplugged, isIn),
                             StepMs);

    // A value set on the module shows in a later status report at its offset (behind the
    // report ID): ModbusAddress 42 at 16; Current, 900 mA little-endian at 36, give or take the
    // demo's measurement noise of 2 mA.
    const qsizetype beforeSet = m_trace.size();
    send("set Current 900\nset ModbusAddress 42\n");
    QTRY_VERIFY_WITH_TIMEOUT(
        anyFrom(beforeSet,
                [](const TraceLine& t) {
                    if (t.out || t.bytes.size() != 65)
                        return false;
                    const int current = uint8_t(t.bytes[1 + 36]) | uint8_t(t.bytes[1 + 37]) << 8;
                    return std::abs(current - 900) <= 2 && t.bytes[1 + 16] == 42;
                }),
        StepMs);

    // A raw report reaches the program as it was given: the last answer, address 77.
    QByteArray raw;
    for (const TraceLine& t : std::as_const(m_trace))
        if (!t.out)
            raw = t.bytes;
    raw[1 + 16] = 77;
    const qsizetype beforeRaw = m_trace.size();
    send("report " + raw.toHex(' ') + "\n");
    QTRY_VERIFY_WITH_TIMEOUT(
        anyFrom(beforeRaw, [&raw](const TraceLine& t) { return !t.out && t.bytes == raw; }),
        StepMs);

    // Without answers the program still asks, and nothing comes back.
    send("answers off\n");
    QTest::qWait(500); // an answer already on its way may still arrive
    const qsizetype silent = m_trace.size();
    QTRY_VERIFY_WITH_TIMEOUT(anyFrom(silent, isStatusRequest), StepMs);
    QVERIFY2(!anyFrom(silent, isIn), "an answer after answers off");

    send("quit\n");
    QVERIFY(m_demo.waitForFinished(StepMs));
    collect();
    QCOMPARE(m_demo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_demo.exitCode(), 0);

    // Every line of the trace: OUT the 65 bytes written, IN the report ID and 64 data bytes of
    // an answer; times never go back.
    QVERIFY2(m_malformed.isEmpty(), qPrintable(m_malformed.join(QLatin1Char('\n'))));
    QCOMPARE(m_errors.size(), 2);
    double last = 0;
    for (const TraceLine& t : std::as_const(m_trace)) {
        QCOMPARE(t.bytes.size(), 65);
        QCOMPARE(int(t.bytes[0]), 0);
        if (t.out)
            QVERIFY(isStatusRequest(t)); // nobody touched the window
        else
            QCOMPARE(t.bytes.right(2), QByteArray("\x0D\x0D"));
        QVERIFY(t.ms >= last);
        last = t.ms;
    }
}

void TestDemoProcess::terminationSignalClosesTheWindow_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

// kill, Ctrl+C or a logout close the window as its close button does: the wait for a silent
// module ends at once, and the demo ends normally with exit code 0.
void TestDemoProcess::terminationSignalClosesTheWindow() {
    QFETCH(int, signal);
    if (qEnvironmentVariableIsSet("KORL_DEMO_UNDER_WINE"))
        QSKIP("Unix signals reach Wine, not the Windows program it runs");
    QTRY_VERIFY_WITH_TIMEOUT(anyFrom(0, [](const TraceLine& t) { return !t.out; }), StepMs);
    send("answers off\n");
    const qsizetype silent = m_trace.size();
    QTRY_VERIFY_WITH_TIMEOUT(m_trace.size() > silent, StepMs); // a request waits for its answer
    QElapsedTimer took;
    took.start();
    QCOMPARE(::kill(pid_t(m_demo.processId()), signal), 0);
    QVERIFY(m_demo.waitForFinished(StepMs));
    QVERIFY2(took.elapsed() < 2000, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(m_demo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_demo.exitCode(), 0);
}

// A console that never runs dry (a script gone wrong) is carried out a few lines at a time: the
// signal is still served at once, and the demo ends normally.
void TestDemoProcess::terminationSignalEndsAConsoleFlood() {
    if (qEnvironmentVariableIsSet("KORL_DEMO_UNDER_WINE"))
        QSKIP("Unix signals reach Wine, not the Windows program it runs");
    QTRY_VERIFY_WITH_TIMEOUT(anyFrom(0, [](const TraceLine& t) { return !t.out; }), StepMs);
    QByteArray line = "report 00";
    for (int i = 0; i < 64; ++i)
        line += " 5A";
    line += '\n';
    const QByteArray chunk = line.repeated(1000);
    // Keeps the demo's input full for the whole test.
    QTimer flood;
    connect(&flood, &QTimer::timeout, this, [&] {
        if (m_demo.state() == QProcess::Running && m_demo.bytesToWrite() < 4 * chunk.size())
            m_demo.write(chunk);
    });
    flood.start(5);
    const qsizetype before = m_trace.size();
    QTest::qWait(1500);
    QVERIFY2(m_trace.size() > before + 100, "the flood of reports never reached the window");
    QElapsedTimer took;
    took.start();
    QCOMPARE(::kill(pid_t(m_demo.processId()), SIGTERM), 0);
    QVERIFY(m_demo.waitForFinished(StepMs));
    flood.stop();
    QVERIFY2(took.elapsed() < 1500, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(m_demo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_demo.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestDemoProcess)
#include "tst_demoprocess.moc"
