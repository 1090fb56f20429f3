// What stamps a ledger row: the station's UTC offset from a clock found once for a run, against
// the offset local time gives at each row's own moment, across changes of offset; and the time
// as the ledger keeps it, against QDateTime's own text.
#include "LedgerClock.h"
#include "LedgerRecord.h"

#include <QTest>

namespace {

qint64 at(const char* utc) {
    return QDateTime::fromString(QLatin1String(utc), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

} // namespace

class TestLedgerClock : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // A fixed zone with summer time, as a rule, so that no zone files are needed: CET, CEST
        // from the last Sunday of March 01:00 UTC to the last Sunday of October 01:00 UTC.
        qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    }

    void offsetIsTheOneInForceAtEachRow_data() {
        QTest::addColumn<qint64>("made");
        QTest::addColumn<qint64>("row");
        QTest::addColumn<int>("offset");
        const qint64 spring = at("2024-03-31T01:00:00.000Z");
        const qint64 autumn = at("2024-10-27T01:00:00.000Z");
        const qint64 hour = 3600 * 1000;
        QTest::newRow("winter, as made")
            << at("2024-01-10T08:00:00.000Z") << at("2024-01-10T08:00:00.000Z") << 3600;
        QTest::newRow("winter, a day on")
            << at("2024-01-10T08:00:00.000Z") << at("2024-01-11T08:30:00.000Z") << 3600;
        QTest::newRow("before spring's change") << spring - hour / 2 << spring - 1 << 3600;
        QTest::newRow("at spring's change") << spring - hour / 2 << spring << 7200;
        QTest::newRow("after spring's change") << spring - hour / 2 << spring + 1 << 7200;
        QTest::newRow("hours after spring's change")
            << spring - 5 * hour << spring + 5 * hour << 7200;
        QTest::newRow("before autumn's change") << autumn - 3 * hour << autumn - 1 << 7200;
        QTest::newRow("after autumn's change") << autumn - 3 * hour << autumn + 1 << 3600;
        QTest::newRow("a row before the clock") << autumn + hour << autumn - hour << 7200;
        QTest::newRow("weeks later") << spring - hour << spring + 30 * 24 * hour << 7200;
    }

    void offsetIsTheOneInForceAtEachRow() {
        QFETCH(qint64, made);
        QFETCH(qint64, row);
        QFETCH(int, offset);
        const LedgerClock clock(made);
        QCOMPARE(clock.offsetAt(row), offset);
        QCOMPARE(clock.offsetAt(row),
                 QDateTime::fromMSecsSinceEpoch(row, Qt::LocalTime).offsetFromUtc());
    }

    void stampTakesTheClocksOffset() {
        LedgerRecord row;
        stampLedgerRecord(&row, LedgerClock::now());
        QVERIFY(row.timeUtc.isValid());
        QCOMPARE(row.timeUtc.timeSpec(), Qt::UTC);
        QCOMPARE(row.utcOffsetSeconds, row.timeUtc.toLocalTime().offsetFromUtc());
        // A time given is kept.
        LedgerRecord given;
        given.timeUtc = QDateTime::fromMSecsSinceEpoch(at("2024-07-01T00:00:00.000Z"), Qt::UTC);
        given.utcOffsetSeconds = -18000;
        const LedgerRecord before = given;
        stampLedgerRecord(&given, LedgerClock::now());
        QCOMPARE(given.timeUtc, before.timeUtc);
        QCOMPARE(given.utcOffsetSeconds, -18000);
    }

    void timeTextIsQDateTimes_data() {
        QTest::addColumn<QDateTime>("time");
        const auto utc = [](const char* text) {
            return QDateTime::fromString(QLatin1String(text), Qt::ISODateWithMs);
        };
        QTest::newRow("milliseconds") << utc("2024-03-05T07:08:09.123Z");
        QTest::newRow("the epoch") << utc("1970-01-01T00:00:00.000Z");
        QTest::newRow("a leap day's last moment") << utc("2024-02-29T23:59:59.999Z");
        QTest::newRow("a year of three digits") << utc("0999-12-31T23:59:59.009Z");
        QTest::newRow("the last year of four") << utc("9999-12-31T23:59:59.999Z");
        QTest::newRow("a year of five digits")
            << QDateTime(QDate(12345, 6, 7), QTime(8, 9, 10, 11), Qt::UTC);
        QTest::newRow("local time, in summer")
            << QDateTime(QDate(2024, 7, 1), QTime(12, 30, 0, 5), Qt::LocalTime);
        QTest::newRow("an offset")
            << QDateTime(QDate(2024, 1, 1), QTime(1, 0), Qt::OffsetFromUTC, -3 * 3600);
        QTest::newRow("none") << QDateTime();
    }

    void timeTextIsQDateTimes() {
        QFETCH(QDateTime, time);
        QCOMPARE(ledgerTimeText(time),
                 time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")));
    }
};

QTEST_GUILESS_MAIN(TestLedgerClock)
#include "tst_ledgerclock.moc"
