// Readings as records people keep: the CSV and JSON forms of one report, and the recording file
// that must hold every row up to the last report, survive a re-plug and never end in half a row.
#include "ChartSession.h"
#include "ReadingRow.h"
#include "StatusReport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

// The distinct values expose swapped columns. 65535 is the largest 16-bit count, so a signed
// conversion would print -1. Fields not set here keep their defaults, which csvRow() expects as 0.
TStatusReport status(uint16_t current, uint8_t relay = 0) {
    TStatusReport s;
    s.Current = current;
    s.Voltage = 12034;
    s.SupplyVoltage = 24010;
    s.RelayState = relay;
    s.Input2State = 1;
    s.PortCounter = 65535;
    return s;
}

// Splits one CSV line into fields, honouring quotes.
QStringList csvFields(const QString& line) {
    // Starting with one empty field keeps empty fields at either end of a line: "a,b," gives
    // three. Report rows need this, as their last column is empty.
    QStringList fields{QString()};
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // Inside quotes a doubled quote stands for one, and ++i skips the second. So "a,""b"""
        // reads back as a,"b" with its comma kept.
        if (quoted && c == QLatin1Char('"') && i + 1 < line.size() &&
            line[i + 1] == QLatin1Char('"'))
            fields.back() += line[++i];
        else if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char(',') && !quoted)
            fields << QString();
        else
            fields.back() += c;
    }
    return fields;
}

// A file that cannot be opened reads as empty, which verifyWholeRows() then rejects for its
// missing header.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Counted from the header, so the row checks follow a change of columns. csvRow() spells out 13:
// time, serial and eleven more.
const int Columns = int(csvFields(QString::fromUtf8(readings::csvHeader()).trimmed()).size());

// Every line complete and of the header's columns.
void verifyWholeRows(const QByteArray& content) {
    // A failed check returns from this helper only; the test is marked failed, but its caller runs
    // on.
    QVERIFY(content.startsWith(readings::csvHeader()));
    QVERIFY2(content.endsWith('\n'), content.right(80));
    // Trimming drops the last newline, which would otherwise yield an empty extra line. Splitting
    // at newlines suits only serials without line breaks.
    for (const QByteArray& line : content.trimmed().split('\n'))
        QVERIFY2(csvFields(QString::fromUtf8(line)).size() == Columns, line);
}

} // namespace

class TestRecording : public QObject {
    Q_OBJECT
private slots:
    void csvRow_data();
    void csvRow();
    void jsonLine();
    void recordsEveryReportAndMarksReplug();
    void continuesOnlyAFileOfTheSameColumns();
    void savedSpanHoldsEveryEvent_data();
    void savedSpanHoldsEveryEvent();
    void fileCutOffHoldsOnlyWholeRows();

private:
    // The fixed offset makes the expected "+03:00" independent of the machine's time zone.
    QDateTime m_time =
        QDateTime(QDate(2026, 12, 16), QTime(15, 34, 38, 125), Qt::OffsetFromUTC, 3 * 3600);
};

// The second column is the field after unquoting, so a serial that only needs quoting is expected
// back unchanged.
void TestRecording::csvRow_data() {
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << "KR-0042"
                           << "KR-0042";
    QTest::newRow("comma and quote") << "a,\"b\""
                                     << "a,\"b\"";
    QTest::newRow("line break") << "a\nb"
                                << "a\nb";
    // A spreadsheet would run these as formulas.
    QTest::newRow("formula") << "=HYPERLINK(\"x\")"
                             << "'=HYPERLINK(\"x\")";
    QTest::newRow("minus") << "-1+2"
                           << "'-1+2";
    QTest::newRow("empty") << ""
                           << "";
}

void TestRecording::csvRow() {
    QFETCH(QString, serial);
    QFETCH(QString, written);
    const QString row = QString::fromUtf8(readings::csvRow(m_time, serial, status(512, 1)));
    QVERIFY(row.endsWith(QLatin1Char('\n')));
    // Only the final newline is cut; one inside the serial has to stay for the comparison.
    const QStringList f = csvFields(row.chopped(1));
    QCOMPARE(f.size(), Columns);
    QCOMPARE(f[0], QStringLiteral("2026-12-16T15:34:38.125+03:00"));
    QCOMPARE(f[1], written);
    // The empty last value is the event column, which only event rows fill.
    QCOMPARE(f.mid(2),
             (QStringList{"512", "12034", "24010", "0", "0", "1", "0", "1", "0", "65535", ""}));
    const QStringList e = csvFields(
        QString::fromUtf8(readings::csvEventRow(m_time, serial, readings::Event::Disconnected))
            .chopped(1));
    QCOMPARE(e.size(), Columns);
    QCOMPARE(e[1], written);
    QCOMPARE(e.last(), QStringLiteral("disconnected"));
}

void TestRecording::jsonLine() {
    // The quote and the newline in the serial must both be escaped, or the record would break or
    // spill onto a second line.
    const QByteArray line = readings::jsonLine(m_time, QStringLiteral("a\"b\n"), status(7, 1));
    QVERIFY(line.endsWith('\n'));
    QCOMPARE(line.count('\n'), 1); // one record, one line, whatever the serial holds
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    QCOMPARE(o.value("time").toString(), QStringLiteral("2026-12-16T15:34:38.125+03:00"));
    QCOMPARE(o.value("serial").toString(), QStringLiteral("a\"b\n"));
    QCOMPARE(o.value("current_ma").toInt(), 7);
    QCOMPARE(o.value("relay").toInt(), 1);
    QCOMPARE(o.value("port_counter").toInt(), 65535);
}

void TestRecording::recordsEveryReportAndMarksReplug() {
    QTemporaryDir dir;
    const QString path = dir.filePath("log.csv");
    ChartSession session;
    QDateTime t = m_time;
    // Each reading moves the time on by 250 ms, so rows get rising times however fast the test
    // runs.
    session.clock = [&t] { return t = t.addMSecs(250); };
    QString error;
    QVERIFY2(session.startRecording(path, &error), qPrintable(error));
    session.moduleConnected("S1");
    for (uint16_t c : {100, 200, 300})
        session.statusReceived(status(c));
    // Each report is in the file as soon as it is handled: nothing waits for a close.
    QCOMPARE(readAll(path).count('\n'), 1 + 1 + 3);
    QCOMPARE(session.recordedBytes(), qint64(readAll(path).size()));
    session.moduleDisconnected();
    session.moduleConnected("S1");
    session.statusReceived(status(400));
    const QByteArray content = readAll(path);
    verifyWholeRows(content);
    QStringList kinds;
    for (const QByteArray& line : content.trimmed().split('\n').mid(1)) {
        const QStringList f = csvFields(QString::fromUtf8(line));
        // A row is named by its event, or by its current when the event column is empty, so one
        // list shows the order of both.
        kinds << (f.last().isEmpty() ? f[2] : f.last());
    }
    QCOMPARE(kinds,
             (QStringList{"connected", "100", "200", "300", "disconnected", "connected", "400"}));
    QVERIFY(session.stopRecording(&error));
    session.statusReceived(status(500));
    // The content was read before the stop, so this shows that neither stopping nor a later report
    // adds anything.
    QCOMPARE(readAll(path), content);
}

void TestRecording::savedSpanHoldsEveryEvent_data() {
    // Times in steps of 250 ms from the first row (step 0); the span [from, to) in steps.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("rows");
    // The position in this list is the row's step: "command" is 4, "profile" is 9.
    const QStringList all{"connected", "100",          "communication_error", "200", "command",
                          "300",       "disconnected", "connected",           "400", "profile",
                          "500"};
    QTest::newRow("everything") << 0 << 100 << all;
    // Steps 4 to 8 are "command" to "400"; "profile" at step 9 falls on the open end and stays
    // out.
    QTest::newRow("an unplug inside") << 4 << 9 << all.mid(4, 5);
    QTest::newRow("ends before the re-plug") << 0 << 7 << all.mid(0, 7);
    QTest::newRow("only events") << 6 << 8 << all.mid(6, 2);
}

void TestRecording::savedSpanHoldsEveryEvent() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, rows);
    // The saved span and a recording over the same time are one file: every event a row.
    QTemporaryDir dir;
    const QString path = dir.filePath("log.csv");
    ChartSession session;
    // Local time, as the saved span writes it.
    const QDateTime start = m_time.toLocalTime();
    // The clock steps before it returns, so starting 250 ms early puts the first event at step 0.
    // The step numbers hold only if each event reads the clock once and startRecording() does not.
    QDateTime t = start.addMSecs(-250);
    session.clock = [&t] { return t = t.addMSecs(250); };
    QString error;
    QVERIFY2(session.startRecording(path, &error), qPrintable(error));
    session.moduleConnected("S1");
    session.statusReceived(status(100));
    session.communicationError(1);
    session.statusReceived(status(200));
    session.commandSent(13);
    session.statusReceived(status(300));
    session.moduleDisconnected();
    session.moduleConnected("S1");
    session.statusReceived(status(400));
    session.profileApplied("line");
    session.statusReceived(status(500));
    QVERIFY(session.stopRecording(&error));

    const QByteArray saved = session.csv(start.addMSecs(from * 250).toMSecsSinceEpoch(),
                                         start.addMSecs(to * 250).toMSecsSinceEpoch());
    verifyWholeRows(saved);
    QStringList kinds;
    for (const QByteArray& line : saved.trimmed().split('\n').mid(1)) {
        const QStringList f = csvFields(QString::fromUtf8(line));
        kinds << (f.last().isEmpty() ? f[2] : f.last());
    }
    QCOMPARE(kinds, rows);
    // Only the full span can match the recording byte for byte. The numbers repeat those of the
    // "everything" row; changing them there alone would silently skip this check.
    if (from == 0 && to == 100)
        QCOMPARE(saved, readAll(path));
}

void TestRecording::continuesOnlyAFileOfTheSameColumns() {
    QTemporaryDir dir;
    const QString path = dir.filePath("log.csv");
    QString error;
    {
        // The scope destroys the first session without stopRecording(), so its row must survive
        // that and the file must be free for the second.
        ChartSession first;
        QVERIFY(first.startRecording(path, &error));
        first.statusReceived(status(1));
    }
    ChartSession second;
    QVERIFY2(second.startRecording(path, &error), qPrintable(error));
    second.statusReceived(status(2));
    QVERIFY(second.stopRecording(&error));
    const QByteArray content = readAll(path);
    verifyWholeRows(content);
    QCOMPARE(content.count(readings::csvHeader()), 1);
    // The header and one row from each session.
    QCOMPARE(content.count('\n'), 3);

    // Someone else's file is refused and left as it was.
    const QString other = dir.filePath("other.csv");
    QFile f(other);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("name,age\nx,1\n");
    // Closing flushes the buffered text, so the session meets the finished file.
    f.close();
    QVERIFY(!second.startRecording(other, &error));
    QVERIFY(error.contains(other));
    QCOMPARE(readAll(other), QByteArray("name,age\nx,1\n"));
}

void TestRecording::fileCutOffHoldsOnlyWholeRows() {
#ifndef Q_OS_UNIX
    QSKIP("needs a file size limit");
#else
    QTemporaryDir dir;
    const QString path = dir.filePath("log.csv");
    ChartSession session;
    // The spy records only signals sent after it is created, so it precedes the recording.
    QSignalSpy failed(&session, &ChartSession::recordingFailed);
    QString error;
    QVERIFY(session.startRecording(path, &error));
    // The disk "fills up" part way through a row.
    const qint64 row = readings::csvRow(session.clock(), "S", status(1)).size();
    // By default this signal ends the process; ignored, it lets the write past the limit fail with
    // an error the session can handle.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    // Only the soft limit is lowered, so it can be raised again afterwards. With 60-byte rows it
    // would lie 150 bytes past the header, in the middle of the third row; the half row also
    // absorbs a few bytes' difference in serial length.
    limit.rlim_cur = rlim_t(session.recordedBytes() + 2 * row + row / 2);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    // Two reports fit and the third fails; the last two must not raise a second signal.
    for (int i = 0; i < 5; ++i)
        session.statusReceived(status(uint16_t(i)));
    // The limit covers the whole process, so it is lifted before the checks, whose output may go
    // to a file as well.
    setrlimit(RLIMIT_FSIZE, &old);
    QCOMPARE(failed.size(), 1);
    QVERIFY(failed.at(0).at(0).toString().contains(path));
    QVERIFY(!session.recording());
    const QByteArray content = readAll(path);
    verifyWholeRows(content);
    // The header and two rows: whatever was written of the third must be gone again.
    QCOMPARE(content.count('\n'), 1 + 2);
#endif
}

QTEST_MAIN(TestRecording)
#include "tst_recording.moc"
