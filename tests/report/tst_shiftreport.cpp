// The shift report over a day of one station's ledger: passes, a unit set up again after a
// failure, a difference, label mismatches, a row left pending and another station's row. Its
// totals, and the PDF's text as pdftotext reads it, from the library and from korlctl.
#include "InProcessRun.h"
#include "Ledger.h"
#include "ShiftReportPdf.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

LedgerRecord row(const QString& station, const QString& operatorName, int hour, int minute,
                 const QString& serial, const char* result, const QString& message = {},
                 int address = -1) {
    LedgerRecord r;
    // A local time of the day, as the station wrote it.
    const QDateTime local(QDate(2026, 3, 2), QTime(hour, minute));
    r.timeUtc = local.toUTC();
    r.utcOffsetSeconds = local.offsetFromUtc();
    r.toolVersion = QStringLiteral("test");
    r.station = station;
    r.operatorName = operatorName;
    r.command = QStringLiteral("station");
    r.profileName = QStringLiteral("line.json");
    r.serial = serial;
    r.systemPath = QStringLiteral("sim/hidraw0");
    if (address >= 0)
        r.valuesSent = QStringLiteral("{\"settings\":{\"address\":%1}}").arg(address);
    r.result = QLatin1String(result);
    r.message = message;
    return r;
}

QList<LedgerRecord> day() {
    using namespace LedgerResult;
    const QString a = QStringLiteral("Петров"), b = QStringLiteral("Сидорова");
    return {
        row("L1", a, 8, 5, "A1", Passed, {}, 10),
        row("L1", a, 8, 20, "A2", Failed,
            "модуль отключён; свои значения {\"settings\":{\"address\":11}}", 11),
        row("L1", a, 8, 40, "A2", Passed, {}, 11),
        row("L2", a, 9, 0, "B1", Passed, {}, 1),
        row("L1", b, 9, 10, "A3", NotConfirmed, {}, 12),
        row("L1", b, 9, 30, "A4", Failed, "этикетка «X1» не совпадает с модулем «A4»", 13),
        row("L1", b, 9, 45, "A5", Failed, "этикетка «X2» не совпадает с модулем «A5»", 14),
        row("L1", b, 10, 30, "A7", Pending, {}, 15),
        row("L1", b, 11, 15, "A6", Passed, {}, 16),
    };
}

// What pdftotext reads of the file, lines joined by single spaces.
QString pdfText(const QString& file) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        qFatal("pdftotext is missing (scripts/setup.sh --test installs poppler-utils)");
    QProcess process;
    process.start(tool, {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        qFatal("pdftotext failed");
    return QString::fromUtf8(process.readAllStandardOutput()).simplified();
}

// The texts a report of day() for L1 shows, whoever wrote it.
const QStringList DayTexts = {
    "Отчёт за смену",
    "Рабочее место: L1",
    "Операторы: Петров, Сидорова",
    "Время: с 02.03.2026 08:05 по 02.03.2026 11:15",
    "Модулей настроено: 7",
    "С первого раза: 29 % (2 из 7)",
    "Прошли: 3 · отличаются: 1 · ошибки: 2 · исход неизвестен: 1",
    "2 — этикетка «…» не совпадает с модулем «…»",
    "1 — модуль отключён",
    "1 — прочитано не то, что отправлено",
    "Модулей в час",
    "A4 13 02.03.2026 09:30 ошибка этикетка «X1» не совпадает с модулем «A4»",
    "A7 15 02.03.2026 10:30 исход неизвестен",
    "Стр. 1",
};

void verifyDayText(const QString& text) {
    for (const QString& expected : DayTexts)
        QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral("\n---\n") + text));
    QVERIFY(!text.contains(QStringLiteral("B1")));
    QVERIFY(!text.contains(QStringLiteral("свои значения")));
}

} // namespace

class TestShiftReport : public QObject {
    Q_OBJECT

private slots:
    void summary() {
        const ShiftSummary s = shiftSummaryOf(day(), QStringLiteral("L1"));
        QCOMPARE(s.stations, QStringList{"L1"});
        QCOMPARE(s.operators, (QStringList{"Петров", "Сидорова"}));
        QCOMPARE(s.units, 7);
        QCOMPARE(s.passed, 3);
        QCOMPARE(s.different, 1);
        QCOMPARE(s.failed, 2);
        QCOMPARE(s.unknown, 1);
        QCOMPARE(s.firstPassed, 2);
        QCOMPARE(s.firstPassYieldText(), QStringLiteral("29 %"));
        QCOMPARE(s.failuresByReason.size(), 3);
        QCOMPARE(s.failuresByReason.front(),
                 std::make_pair(QStringLiteral("этикетка «…» не совпадает с модулем «…»"), 2));
        QList<int> perHour;
        for (const auto& [hour, count] : s.perHour)
            perHour << count;
        // 08:00 to 11:00; the pending row is no unit done in its hour.
        QCOMPARE(perHour, (QList<int>{3, 3, 0, 1}));
        QCOMPARE(s.perHour.front().first.time(), QTime(8, 0));
        QCOMPARE(s.lines.size(), 8);
        QCOMPARE(s.lines.at(1).reason, QStringLiteral("модуль отключён"));
        QCOMPARE(s.lines.at(1).address, QStringLiteral("11"));

        // Every station, and no rows at all.
        QCOMPARE(shiftSummaryOf(day()).units, 8);
        QCOMPARE(shiftSummaryOf(day()).stations, (QStringList{"L1", "L2"}));
        const ShiftSummary none = shiftSummaryOf({});
        QCOMPARE(none.units, 0);
        QCOMPARE(none.firstPassYieldText(), QStringLiteral("—"));
        QVERIFY(none.perHour.isEmpty());
    }

    // The library's PDF: the day's totals in its text; a long shift's table goes on over pages.
    void pdf() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("shift.pdf"));
        QString error;
        QVERIFY2(writeShiftReport(file, shiftSummaryOf(day(), QStringLiteral("L1")), &error),
                 qPrintable(error));
        QFile bytes(file);
        QVERIFY(bytes.open(QIODevice::ReadOnly));
        QVERIFY(bytes.read(5) == "%PDF-");
        verifyDayText(pdfText(file));

        QList<LedgerRecord> long_ = day();
        for (int i = 0; i < 150; ++i)
            long_ << row("L1", "Петров", 12 + i / 30, i % 30, QStringLiteral("N%1").arg(i),
                         LedgerResult::Passed, {}, i % 128);
        QVERIFY(writeShiftReport(file, shiftSummaryOf(long_, QStringLiteral("L1")), &error));
        const QString text = pdfText(file);
        QVERIFY(text.contains(QStringLiteral("Стр. 3")));
        QVERIFY(text.contains(QStringLiteral("N149")));
        // The table's header is repeated on each page.
        QVERIFY(text.count(QStringLiteral("Серийный номер")) >= 3);

        QVERIFY(!writeShiftReport(dir.filePath(QStringLiteral("no/such/folder/r.pdf")),
                                  shiftSummaryOf(day()), &error));
        QVERIFY(!error.isEmpty());
    }

    // korlctl ledger report over a ledger file: the same text, the rows of the days and the
    // station asked for; a name that is no PDF and the ledger itself are refused.
    void korlctlReport() {
        QTemporaryDir dir;
        const QString ledgerPath = dir.filePath(QStringLiteral("ledger.sqlite"));
        {
            QString error;
            const auto ledger = Ledger::open(ledgerPath, &error);
            QVERIFY2(ledger, qPrintable(error));
            QList<LedgerRecord> rows = day();
            rows << row("L1", "Петров", 8, 0, "Z0", LedgerResult::Passed, {}, 1);
            rows.last().timeUtc = rows.last().timeUtc.addDays(-1); // the day before
            QVERIFY2(ledger->recordAll(rows, &error), qPrintable(error));
        }
        SimulatedBackend backend;
        const auto run = [&](const QStringList& args) {
            return runCaptured(backend, args + QStringList{"--ledger", ledgerPath},
                               [](korlctl::KorlctlContext&) {});
        };
        const QString file = dir.filePath(QStringLiteral("shift.pdf"));
        const Result r = run({"ledger", "report", file, "--since", "2026-03-02", "--until",
                              "2026-03-02", "--station", "L1"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("Модулей: 7")), qPrintable(r.out));
        const QString text = pdfText(file);
        verifyDayText(text);
        QVERIFY(!text.contains(QStringLiteral("Z0")));

        const Result txt = run({"ledger", "report", dir.filePath(QStringLiteral("shift.txt"))});
        QCOMPARE(txt.code, 2);
        QVERIFY(txt.err.contains(QStringLiteral("расширение должно быть .pdf")));
        const QString itself = dir.filePath(QStringLiteral("ledger.pdf"));
        QVERIFY(QFile::link(ledgerPath, itself));
        const Result over = run({"ledger", "report", itself});
        QCOMPARE(over.code, 2);
        QVERIFY2(over.err.contains(QStringLiteral("это сам журнал")), qPrintable(over.err));
        QString error;
        QVERIFY(Ledger::openForReading(ledgerPath, &error));
    }
};

QTEST_MAIN(TestShiftReport)
#include "tst_shiftreport.moc"
