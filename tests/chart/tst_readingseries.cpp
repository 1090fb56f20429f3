// The time-series model of the chart: decimation keeps every extreme, summaries and statistics
// agree with a plain scan, cycle durations are measured only over what was seen.
#include "ReadingSeries.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace chart;

namespace {

constexpr qint64 Step = 250; // 4 Hz

// A plain scan of reports [from, to): what the pyramid must reproduce.
RangeSummary scan(const ReadingSeries& s, qsizetype from, qsizetype to) {
    // The count of 0 also marks min, max and portsAnd as not yet set. An empty range returns this
    // summary unchanged.
    RangeSummary r;
    for (qsizetype i = from; i < to; ++i) {
        for (int c = 0; c < ChannelCount; ++c) {
            const int32_t v = s.value(Channel(c), i);
            // r.count is still the number of reports before this one, so the first report sets the
            // value outright. Starting from a zero default would leave a minimum of 0 for a range
            // of positive readings.
            r.min[c] = r.count ? std::min(r.min[c], v) : v;
            r.max[c] = r.count ? std::max(r.max[c], v) : v;
            r.sum[c] += v;
        }
        uint8_t ports = 0;
        for (int p = 0; p < PortCount; ++p)
            ports |= s.port(Port(p), i) ? uint8_t(1u << p) : 0;
        r.portsOr |= ports;
        // The AND has to start from the first report, since a start of 0 would stay 0. Reports
        // 0x05 and 0x01 give 0x05 and then 0x01 here, while the OR stays 0x05.
        r.portsAnd = r.count ? uint8_t(r.portsAnd & ports) : ports;
        r.segmentStart = r.segmentStart || s.startsSegment(i);
        ++r.count;
    }
    return r;
}

// QVERIFY2 returns from this helper alone: a mismatch fails the test, but the caller still goes on
// to its next column or span.
void compare(const RangeSummary& got, const RangeSummary& want, const QByteArray& where) {
    QVERIFY2(got.count == want.count, where);
    // With no reports the other fields describe nothing, so an empty range is compared by its
    // count alone.
    if (!want.count)
        return;
    QVERIFY2(got.min == want.min, where);
    QVERIFY2(got.max == want.max, where);
    QVERIFY2(got.sum == want.sum, where);
    QVERIFY2(got.portsOr == want.portsOr, where);
    QVERIFY2(got.portsAnd == want.portsAnd, where);
    QVERIFY2(got.segmentStart == want.segmentStart, where);
}

Reading reading(int32_t current, int32_t voltage = 12000, uint8_t ports = 0) {
    Reading r;
    r.values = {current, voltage, 24000 - current, current / 100};
    r.ports = ports;
    return r;
}

using Filler = std::function<void(ReadingSeries&)>;

// 20 000 reports cover every level of summaries (blocks of 16, 256 and 4096) with a partial tail.
constexpr int Reports = 20000;

} // namespace

// addColumn and QFETCH pass values through the meta-type system, which has to know the type. The
// macro must stand outside any namespace.
Q_DECLARE_METATYPE(Filler)
Q_DECLARE_METATYPE(chart::Cycle)

class TestReadingSeries : public QObject {
    Q_OBJECT
private slots:
    void decimationKeepsEveryExtreme_data();
    void decimationKeepsEveryExtreme();
    void cycles_data();
    void cycles();
    void statisticsOverTime();
};

void TestReadingSeries::decimationKeepsEveryExtreme_data() {
    QTest::addColumn<Filler>("fill");
    QTest::addColumn<int>("width");
    const QList<QPair<const char*, Filler>> series = {
        {"flat",
         [](ReadingSeries& s) {
             for (int i = 0; i < Reports; ++i)
                 s.append(i * Step, reading(500, 12000, 0x05));
         }},
        {"ramp",
         [](ReadingSeries& s) {
             // The current climbs and the voltage falls by one per report, so a column's extremes
             // sit at its two ends. Report 100 gives 100, 29900 and ports 100 / 37 = 2.
             for (int i = 0; i < Reports; ++i)
                 s.append(i * Step, reading(i, 30000 - i, uint8_t(i / 37 % 64)));
         }},
        {"single-report spikes",
         [](ReadingSeries& s) {
             QRandomGenerator rng(7);
             for (int i = 0; i < Reports; ++i) {
                 // About one report in a thousand is a lone peak of 9999 and about as many are a
                 // lone drop to 0, among values of 400 to 402. A column that sampled or averaged
                 // its reports would lose them. The fixed seed repeats the same series in every
                 // run.
                 const int kind = rng.bounded(997) == 0 ? 1 : rng.bounded(991) == 0 ? 2 : 0;
                 s.append(i * Step, reading(kind == 1   ? 9999
                                            : kind == 2 ? 0
                                                        : 400 + int(i % 3),
                                            kind == 2 ? 3000 : 12000,
                                            kind == 1 ? uint8_t(0x10) : uint8_t(0)));
             }
         }},
        {"gaps and uneven times",
         [](ReadingSeries& s) {
             qint64 t = 0;
             for (int i = 0; i < Reports; ++i) {
                 if (i % 3001 == 3000) {
                     // Marked before the append below, so the gap lies between the previous report
                     // and this one. It happens first at report 3000 and then every 3001 reports,
                     // with ten minutes added to the time.
                     s.markGap();
                     t += 600000;
                 }
                 // Steps vary from 1 to 400 ms and are never 0, so times strictly increase while
                 // columns of equal width get unequal numbers of reports.
                 t += 1 + (i * 7919) % 400;
                 s.append(t, reading(i % 1000, 11000 + i % 77, uint8_t(i % 5 == 0 ? 0x20 : 0)));
             }
         }},
        {"old reports dropped",
         [](ReadingSeries& s) {
             // The limit is 3000 * 250 = 750 000 ms, far below the 5 000 000 ms that the loop
             // appends.
             s = ReadingSeries(3000 * Step);
             for (int i = 0; i < Reports; ++i)
                 s.append(i * Step, reading((i * 31) % 1777, 12000, uint8_t(i % 2 ? 0x30 : 0x01)));
             QVERIFY(s.size() < Reports); // else this case tests nothing new
         }},
    };
    // Width 1 puts the whole span into one column. Width 50000 exceeds the 20 000 reports, so at
    // least 30 000 columns must come back empty.
    for (const auto& [name, fill] : series)
        for (int width : {1, 7, 800, 1600, 50000})
            QTest::addRow("%s, %d px", name, width) << fill << width;
}

void TestReadingSeries::decimationKeepsEveryExtreme() {
    QFETCH(Filler, fill);
    QFETCH(int, width);
    ReadingSeries s;
    fill(s);
    // A QVERIFY inside a filler leaves only the filler, so its failure has to be picked up here.
    if (QTest::currentTestFailed())
        return;
    // A span a little wider than the data, and one cut out of its middle.
    const qint64 first = s.time(0), last = s.time(s.size() - 1);
    for (auto [from, to] : {std::pair{first - 1000, last + 1000},
                            std::pair{first + (last - first) / 3, first + (last - first) / 2}}) {
        const std::vector<Column> columns = s.columns(from, to, width);
        QCOMPARE(int(columns.size()), width);
        qsizetype expectedFirst = s.lowerBound(from), covered = 0;
        for (int c = 0; c < width; ++c) {
            const Column& col = columns[size_t(c)];
            // Multiplying before dividing keeps rounding errors from adding up and makes the last
            // column end exactly at `to`. A span of 100 over 7 columns ends them at 14, 28, 42,
            // 57, 71, 85 and 100.
            const qint64 end = from + (to - from) * (c + 1) / width;
            const qsizetype next = s.lowerBound(end);
            const QByteArray where = QByteArray("column ") + QByteArray::number(c);
            compare(col.summary, scan(s, expectedFirst, next), where);
            // An empty column has no first or last report to check. In the others `last` is
            // inclusive, while `next` is one past it.
            if (col.summary.count) {
                QCOMPARE(col.first, expectedFirst);
                QCOMPARE(col.last, next - 1);
            }
            covered += col.summary.count;
            expectedFirst = next;
        }
        // Every report in the span lies in exactly one column.
        QCOMPARE(covered, s.lowerBound(to) - s.lowerBound(from));
    }
}

void TestReadingSeries::statisticsOverTime() {
    ReadingSeries s;
    QRandomGenerator rng(11);
    // Voltages run from 0 down to -99, so a maximum that wrongly started from 0 would show up.
    for (int i = 0; i < Reports; ++i)
        s.append(i * Step, reading(int32_t(rng.bounded(5000)), -int32_t(rng.bounded(100))));
    for (int k = 0; k < 50; ++k) {
        // The ends are drawn in milliseconds, so they mostly fall between reports, and in either
        // order, hence the min and max below.
        const qint64 a = rng.bounded(Reports * Step), b = rng.bounded(Reports * Step);
        const qint64 from = std::min(a, b), to = std::max(a, b);
        const RangeSummary got = s.summarizeTime(from, to);
        const RangeSummary want = scan(s, s.lowerBound(from), s.lowerBound(to));
        compare(got, want, QByteArray::number(from) + ".." + QByteArray::number(to));
        if (want.count)
            QCOMPARE(got.mean(Current), double(want.sum[Current]) / double(want.count));
    }
    QCOMPARE(s.summarizeTime(5, 5).count, 0);
}

// Relay cycles written as text, one character per report (250 ms): '1' on, '0' off, '|' a gap.
void TestReadingSeries::cycles_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    // Each expected cycle is the time of the rise, the time on and the time off, in milliseconds.
    // A character's place in the pattern, not counting gaps, times 250 gives its time.
    QTest::addColumn<QList<Cycle>>("expected");
    // Rises are at reports 2, 12 and 22, or 500, 3000 and 5500 ms. Four reports on make 1000 ms
    // and six off make 1500 ms. The third rise is never followed by another, so it closes the
    // second cycle but makes none itself.
    const QString twoCycles = QStringLiteral("0011110000001111000000111");
    QTest::newRow("whole cycles only") << twoCycles << qint64(0) << qint64(100000)
                                       << QList<Cycle>{{500, 1000, 1500}, {3000, 1000, 1500}};
    QTest::newRow("span cuts the first rise")
        << twoCycles << qint64(750) << qint64(100000) << QList<Cycle>{{3000, 1000, 1500}};
    // The end is exclusive: 5500 is the very time of the third rise, so the second cycle stays
    // open and is left out.
    QTest::newRow("span ends before the next rise")
        << twoCycles << qint64(0) << qint64(5500) << QList<Cycle>{{500, 1000, 1500}};
    // The first cycle falls at 1500 ms, but its off time runs into the gap and cannot be measured.
    // The rise after the gap is report 11, at 2750 ms.
    QTest::newRow("a gap breaks the cycle across it")
        << QStringLiteral("0011110|000011110000001") << qint64(0) << qint64(100000)
        << QList<Cycle>{{2750, 1000, 1500}};
    // The relay is on from the first report, so no rise was seen and there is nothing to measure
    // from.
    QTest::newRow("never switched")
        << QStringLiteral("1111111111") << qint64(0) << qint64(100000) << QList<Cycle>{};
    QTest::newRow("one-report pulses")
        << QStringLiteral("0101") << qint64(0) << qint64(100000) << QList<Cycle>{{250, 250, 250}};
    // Long constant stretches are skipped by whole blocks; the edges after them must still count.
    QTest::newRow("long stretches")
        << QString(5000, QLatin1Char('0')) + QString(9000, QLatin1Char('1')) +
               QString(4097, QLatin1Char('0')) + QStringLiteral("1")
        << qint64(0) << qint64(10000000) << QList<Cycle>{{1250000, 2250000, 1024250}};
}

void TestReadingSeries::cycles() {
    QFETCH(QString, pattern);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(QList<Cycle>, expected);
    ReadingSeries s;
    qint64 t = 0;
    for (const QChar ch : pattern) {
        if (ch == QLatin1Char('|')) {
            // A gap takes no time of its own: t stays, and the next report follows 250 ms after
            // the previous one.
            s.markGap();
            continue;
        }
        // Other ports toggle all the time: only the relay's own edges count.
        s.append(t, reading(0, 0,
                            uint8_t((ch == QLatin1Char('1') ? 1u << Relay : 0) |
                                    ((t / Step) % 2 ? 1u << Out24V : 0))));
        t += Step;
    }
    const std::vector<Cycle> got = s.cycles(Relay, from, to);
    // QCOMPARE leaves the test when the sizes differ, so the indexing below stays in range.
    QCOMPARE(int(got.size()), int(expected.size()));
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(got[size_t(i)].onAtMs, expected[i].onAtMs);
        QCOMPARE(got[size_t(i)].onMs, expected[i].onMs);
        QCOMPARE(got[size_t(i)].offMs, expected[i].offMs);
    }
}

// No application object is created, as nothing here needs an event loop. The moc output is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestReadingSeries)
#include "tst_readingseries.moc"
