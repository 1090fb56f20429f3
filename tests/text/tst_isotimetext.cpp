// Times for programs: always milliseconds and a +HH:MM offset, whatever zone the time is kept
// in, and the text reads back as the same instant.
#include "IsoTimeText.h"

#include <QTest>

class TestIsoTimeText : public QObject {
    Q_OBJECT

private slots:
    void written_data() {
        QTest::addColumn<QDateTime>("time"); // built in the test: local ones need their TZ set
        QTest::addColumn<QString>("zone");   // "utc", "offset N" (seconds) or "local TZ"
        QTest::addColumn<QString>("text");
        const QDateTime wall(QDate(2027, 1, 2), QTime(23, 26, 3, 123));
        QTest::newRow("UTC: +00:00, not Z") << wall << "utc"
                                            << "2027-01-02T23:26:03.123+00:00";
        QTest::newRow("local, east") << wall << "local MSK-3"
                                     << "2027-01-02T23:26:03.123+03:00";
        QTest::newRow("local, west, half hour") << wall << "local NST3:30"
                                                << "2027-01-02T23:26:03.123-03:30";
        // Qt writes a local time without its offset, and one at UTC as Z.
        QTest::newRow("local, the zone is UTC") << wall << "local UTC0"
                                                << "2027-01-02T23:26:03.123+00:00";
        QTest::newRow("fixed offset") << wall << "offset -18000"
                                      << "2027-01-02T23:26:03.123-05:00";
        QTest::newRow("whole seconds") << QDateTime(QDate(2027, 7, 1), QTime(8, 0)) << "local MSK-3"
                                       << "2027-07-01T08:00:00.000+03:00";
        QTest::newRow("offset with seconds: rounded, the instant kept")
            << QDateTime(QDate(1900, 1, 1), QTime(13, 29, 40)) << "offset 5380"
            << "1900-01-01T13:30:00.000+01:30";
    }

    void written() {
        QFETCH(QDateTime, time);
        QFETCH(QString, zone);
        QFETCH(QString, text);
        const QString arg = zone.section(QLatin1Char(' '), 1);
        if (zone == QLatin1String("utc")) {
            time.setTimeSpec(Qt::UTC);
        } else if (zone.startsWith(QLatin1String("offset"))) {
            time.setOffsetFromUtc(arg.toInt());
        } else {
            qputenv("TZ", arg.toLatin1());
            time = QDateTime(time.date(), time.time(), Qt::LocalTime);
        }
        QCOMPARE(isoTimeText(time), text);
        QCOMPARE(QDateTime::fromString(text, Qt::ISODateWithMs).toMSecsSinceEpoch(),
                 time.toMSecsSinceEpoch());
    }

    void invalidIsEmpty() { QCOMPARE(isoTimeText(QDateTime()), QString()); }
};

QTEST_GUILESS_MAIN(TestIsoTimeText)
#include "tst_isotimetext.moc"
