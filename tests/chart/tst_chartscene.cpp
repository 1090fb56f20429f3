// Where the chart's parts go, without pixels: the column grid, value and time ticks, outages and
// event marks that merge where they would crowd, and numbers as the program writes them.
#include "ChartScene.h"
#include "ReadingSeries.h"

#include <QLocale>
#include <QTest>

using namespace chart;

namespace {

// Report spacing in milliseconds for the outage test. Its series is built with twice this as the
// second argument, which is exactly the interval that one missed report leaves.
constexpr qint64 Step = 250;

// Only the current varies between callers; the other three values are fixed and the ports stay at
// their defaults, so a test can tell readings apart by the first value.
Reading reading(int32_t current) {
    Reading r;
    r.values = {current, 12000, 24000, 0};
    return r;
}

// One letter is 6 px wide, as a label is measured on the axis.
int sixPerLetter(const QString& s) {
    // Fixed widths make the merge arithmetic exact on every machine: "К" takes 6 px and "!К×2"
    // takes 24 px, whatever fonts are installed.
    return 6 * int(s.size());
}

} // namespace

// Qt Test runs each slot once per row of the `_data` slot of the same name, and QFETCH picks the
// row's values by column name and type. The last test has no rows and runs once.
class TestChartScene : public QObject {
    Q_OBJECT
private slots:
    void gridColumnsTileTime_data();
    void gridColumnsTileTime();
    void valueScaleHasThreeLabelledTicks_data();
    void valueScaleHasThreeLabelledTicks();
    void numbersPlainWithLocaleSeparator_data();
    void numbersPlainWithLocaleSeparator();
    void timeTicksShowDateAcrossMidnight_data();
    void timeTicksShowDateAcrossMidnight();
    void outagesBetweenReports_data();
    void outagesBetweenReports();
    void closeMarksMerge_data();
    void closeMarksMerge();
    void markTooltipListsEveryEventOrSaysHowManyMore();
};

void TestChartScene::gridColumnsTileTime_data() {
    QTest::addColumn<qint64>("span");
    QTest::addColumn<int>("width");
    // Here a column is 60000 / 1010, about 59.4 ms, so the starts have to be rounded and
    // neighbouring columns differ in length. The 24 h row divides evenly, at 54000 ms a column.
    QTest::newRow("1 min over 1010 px") << qint64(60000) << 1010;
    QTest::newRow("10 min over 997 px") << qint64(600000) << 997;
    QTest::newRow("24 h over 1600 px") << qint64(86400000) << 1600;
    // Three columns share each millisecond here, so two of every three are empty and start where
    // the next one starts.
    QTest::newRow("more columns than ms") << qint64(10000) << 30000;
}

void TestChartScene::gridColumnsTileTime() {
    QFETCH(qint64, span);
    QFETCH(int, width);
    // Every millisecond lies in exactly one column, and a view ends in the column of its end, so
    // a following chart moves by whole columns.
    const ColumnGrid grid(span, width);
    const qint64 base = 1'800'000'123'457;
    for (qint64 n = grid.columnOf(base); n < grid.columnOf(base) + 50; ++n) {
        if (grid.start(n + 1) == grid.start(n))
            continue; // an empty column when there are more columns than milliseconds
        // Together these two checks make a column half-open: its start and the last millisecond
        // before the next start map back to it, while the next start belongs to the next column.
        QCOMPARE(grid.columnOf(grid.start(n)), n);
        QCOMPARE(grid.columnOf(grid.start(n + 1) - 1), n);
    }
    // The column holding `base` is the last of `width` columns, hence the minus one below. The
    // start of the column just past it must then lie exactly one span after the first start, so
    // rounding may not add up across the view.
    const qint64 first = grid.firstColumnEndingAt(base);
    QCOMPARE(grid.columnOf(base), first + width - 1);
    QVERIFY(grid.start(first + width) - grid.start(first) == span);
}

void TestChartScene::valueScaleHasThreeLabelledTicks_data() {
    QTest::addColumn<qint64>("min");
    QTest::addColumn<qint64>("max");
    QTest::addColumn<bool>("any");
    QTest::addColumn<int>("height");
    // Equal ends give a range of zero, and the 0..1 row holds only two whole numbers. Both scales
    // have to reach beyond the readings to find three different whole ticks.
    QTest::newRow("flat supply") << qint64(12000) << qint64(12000) << true << 90;
    QTest::newRow("counter 0..1") << qint64(0) << qint64(1) << true << 60;
    QTest::newRow("no reports") << qint64(0) << qint64(0) << false << 60;
    QTest::newRow("current 16..902, tall") << qint64(16) << qint64(902) << true << 160;
    QTest::newRow("voltage 12474..12560") << qint64(12474) << qint64(12560) << true << 100;
    // At 20 px with 14 px spacing the room is 20 / 14 + 1 = 2 ticks, but three are required, so
    // the limit in the test becomes exactly 3. The 160 px row allows up to 12.
    QTest::newRow("a low pane") << qint64(0) << qint64(40000) << true << 20;
    QTest::newRow("negative") << qint64(-70) << qint64(-3) << true << 100;
}

void TestChartScene::valueScaleHasThreeLabelledTicks() {
    QFETCH(qint64, min);
    QFETCH(qint64, max);
    QFETCH(bool, any);
    QFETCH(int, height);
    const int spacing = 14;
    const ValueScale s = valueScale(min, max, any, height, spacing);
    QVERIFY2(s.ticks.size() >= 3, QByteArray::number(qulonglong(s.ticks.size())));
    QVERIFY(s.ticks.size() <= size_t(std::max(3, height / spacing + 1)));
    // With no readings, min and max carry no meaning, so the scale need not contain them; the tick
    // checks still apply.
    if (any) {
        QVERIFY(s.lo <= double(min));
        QVERIFY(s.hi >= double(max));
    }
    // The scale begins and ends on a tick, so the highest and lowest labels name the real limits
    // of the pane.
    QCOMPARE(s.ticks.front(), s.lo);
    QCOMPARE(s.ticks.back(), s.hi);
    // Readings are whole numbers: so are the ticks, each labelled differently.
    QStringList labels;
    for (double v : s.ticks) {
        QCOMPARE(v, std::round(v));
        labels << numberText(v);
    }
    // Dropping repeats shortens the list if two ticks read the same, which the size comparison
    // then catches.
    labels.removeDuplicates();
    QCOMPARE(size_t(labels.size()), s.ticks.size());
}

void TestChartScene::numbersPlainWithLocaleSeparator_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("ru, thousands") << "ru_RU" << 2502.0 << "2502";
    // One decimal at most, rounded, with the locale's separator. Whole values get no decimals and
    // thousands are never grouped, even where the locale would group them.
    QTest::newRow("ru, tenths") << "ru_RU" << 12513.65 << "12513,7";
    QTest::newRow("ru, millions") << "ru_RU" << 1234567.0 << "1234567";
    QTest::newRow("ru, negative") << "ru_RU" << -40000.0 << "-40000";
    QTest::newRow("C, tenths") << "C" << 12513.65 << "12513.7";
    QTest::newRow("C, thousands") << "C" << 24010.0 << "24010";
    QTest::newRow("en, thousands") << "en_US" << 2502.0 << "2502";
    QTest::newRow("de, tenths") << "de_DE" << 516.94 << "516,9";
}

void TestChartScene::numbersPlainWithLocaleSeparator() {
    QFETCH(QString, locale);
    QFETCH(double, value);
    QFETCH(QString, text);
    // A default-constructed QLocale is a copy of the current default. It is put back before the
    // comparison, because a failing QCOMPARE returns at once and would leave the row's locale set
    // for later tests.
    const QLocale before;
    QLocale::setDefault(QLocale(locale));
    const QString got = numberText(value);
    QLocale::setDefault(before);
    QCOMPARE(got, text);
}

void TestChartScene::timeTicksShowDateAcrossMidnight_data() {
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<qint64>("span");
    QTest::addColumn<QStringList>("dated"); // the labels that carry a date
    const QDate day(2027, 1, 3);
    // The view runs from about 23:54 to 00:04. When it crosses midnight, the first tick and the
    // first tick of the new day carry the date; the others show only the time.
    QTest::newRow("10 min over midnight") << QDateTime(day, QTime(0, 4)) << qint64(600000)
                                          << QStringList{"02.01 23:55", "03.01 00:00"};
    QTest::newRow("10 min within a day")
        << QDateTime(day, QTime(15, 4)) << qint64(600000) << QStringList{};
    QTest::newRow("24 h") << QDateTime(day, QTime(15, 30)) << qint64(86400000)
                          << QStringList{"02.01 18:00", "03.01 00:00"};
    // The view begins at about 17:55, so 18:00 lies only some 3 columns from the left edge at 86.4
    // s a column. The date is expected on the 21:00 tick instead.
    QTest::newRow("24 h, a tick at the left edge")
        << QDateTime(day, QTime(17, 55)) << qint64(86400000)
        << QStringList{"02.01 21:00", "03.01 00:00"};
}

void TestChartScene::timeTicksShowDateAcrossMidnight() {
    QFETCH(QDateTime, end);
    QFETCH(qint64, span);
    QFETCH(QStringList, dated);
    // The 1000 columns set the tick step: over 24 h, two hours are about 83 columns, under the
    // minimum of 90 passed below, while three hours are 125.
    const ColumnGrid grid(span, 1000);
    const std::vector<TimeTick> ticks =
        timeTicks(grid, grid.firstColumnEndingAt(end.toMSecsSinceEpoch()), 90);
    QVERIFY(ticks.size() >= 5);
    QStringList got;
    for (size_t i = 0; i < ticks.size(); ++i) {
        QVERIFY(ticks[i].column >= 0 && ticks[i].column < 1000);
        if (i)
            QVERIFY(ticks[i].column - ticks[i - 1].column >= 90);
        if (ticks[i].label.contains(QLatin1Char('.')))
            got << ticks[i].label;
    }
    QCOMPARE(got, dated);
}

void TestChartScene::outagesBetweenReports_data() {
    // Reports every 250 ms with a silence of `silent` reports after report 40; what ends it.
    QTest::addColumn<int>("silent");
    QTest::addColumn<QString>("then"); // "reports", "unplug", "nothing" (still silent at the end)
    QTest::addColumn<int>("spans");
    QTest::addColumn<bool>("open");
    // One missed report leaves 2 * 250 = 500 ms between readings, which is still not an outage.
    // With 20 missed, the interval is 21 * 250 = 5250 ms.
    QTest::newRow("one missed report") << 1 << "reports" << 0 << false;
    QTest::newRow("five seconds") << 20 << "reports" << 1 << false;
    QTest::newRow("going on") << 20 << "nothing" << 1 << true;
    QTest::newRow("silent, then unplugged") << 20 << "unplug" << 1 << false;
    // The module stays away for long after the unplug, yet no outage is expected: only silence
    // before the unplug counts.
    QTest::newRow("an unplug at once") << 1 << "unplug" << 0 << false;
}

void TestChartScene::outagesBetweenReports() {
    QFETCH(int, silent);
    QFETCH(QString, then);
    QFETCH(int, spans);
    QFETCH(bool, open);
    const qint64 start = 1'800'000'000'000;
    ReadingSeries s(24LL * 3600 * 1000, 2 * Step);
    for (int i = 0; i <= 40; ++i)
        s.append(start + i * Step, reading(100));
    // The moment when reports resume, or the unplug comes, or the silence is looked at. For 20
    // missed reports it is 61 steps after the start, the last report being at step 40.
    const qint64 resume = start + (40 + silent + 1) * Step;
    qint64 now = resume;
    if (then == QLatin1String("unplug")) {
        s.markGap(resume);
        s.addEvent(resume, EventKind::Disconnected);
        now = resume + 20 * Step; // long after, still unplugged
    }
    if (then == QLatin1String("reports"))
        for (int i = 0; i < 40; ++i)
            s.append(resume + i * Step, reading(200));
    // With one report to a column, an outage's width in columns equals the number of missed
    // reports. From step 40 to step 61 the span runs from column 41 up to, but not including, 61.
    const ColumnGrid grid(60000, 240); // 250 ms a column
    const std::vector<OutageSpan> got =
        outageSpans(s, grid, grid.firstColumnEndingAt(now + 40 * Step), now);
    QCOMPARE(int(got.size()), spans);
    if (spans) {
        QCOMPARE(got[0].open, open);
        // From the column after the last report to the one of the next (or of now).
        QCOMPARE(got[0].toColumn - got[0].fromColumn, silent);
        // Nor are the traces joined across it.
        const qsizetype after = s.lowerBound(resume);
        // After an unplug or an unfinished silence there is no reading at or after `resume`, so
        // there is no index to ask about.
        if (after < s.size())
            QVERIFY(s.startsSegment(after));
    }
}

void TestChartScene::closeMarksMerge_data() {
    // Events at columns (the kinds by letter), and the labels of the marks.
    QTest::addColumn<QList<int>>("columns");
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("apart") << QList<int>{100, 200} << "КФ" << QStringList{"К", "Ф"};
    QTest::newRow("two close") << QList<int>{100, 105} << "!К" << QStringList{"!К×2"};
    // A label names each kind once and then counts events, not kinds. The letters follow the order
    // of `letters` in the test below, not that of time: "ОПК" gives "ПО×2" for its first two.
    QTest::newRow("a burst of errors")
        << QList<int>{300, 300, 301, 301, 302, 303} << "!!!!!!" << QStringList{"!×6"};
    QTest::newRow("unplug and re-plug, then a command")
        << QList<int>{100, 103, 150} << "ОПК" << QStringList{"ПО×2", "К"};
    // Single letters at 100 and 112 would fit, being 6 px wide with a 3 px gap. The later events
    // widen the second label until it reaches the first, so merging has to look back at marks
    // already placed.
    QTest::newRow("a growing mark swallows its neighbour")
        << QList<int>{100, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121} << "КККККККККК!"
        << QStringList{"!К×11"};
    // A 6 px label cannot be centred on column 999 of 1000; it has to shift left to stay inside
    // the plot.
    QTest::newRow("at the right edge") << QList<int>{999} << "!" << QStringList{"!"};
    QTest::newRow("burst at the right edge")
        << QList<int>{990, 995, 999} << "!!К" << QStringList{"!К×3"};
}

void TestChartScene::closeMarksMerge() {
    QFETCH(QList<int>, columns);
    QFETCH(QString, kinds);
    QFETCH(QStringList, labels);
    const ColumnGrid grid(1000 * 1000, 1000); // a second a column
    // A column number, not a time: it is passed to `grid.start` and to `eventMarks` as the view's
    // first column.
    const qint64 first = 1'800'000'000;
    ReadingSeries s;
    // A letter's position is cast to EventKind, so this string must keep the order of the enum. A
    // letter not found here would give -1.
    const QString letters = QStringLiteral("ПО!КФ");
    for (int i = 0; i < columns.size(); ++i)
        s.addEvent(grid.start(first + columns[i]) + 10, EventKind(letters.indexOf(kinds[i])),
                   QString::number(i));
    const std::vector<EventMark> marks = eventMarks(s, grid, first, sixPerLetter, 3);
    QStringList got;
    size_t counted = 0;
    for (size_t i = 0; i < marks.size(); ++i) {
        got << marks[i].label;
        // The sum is compared with the number of events added, so merging may neither lose an
        // event nor count it twice.
        counted += marks[i].count;
        // Nothing drawn outside the plot, and labels never over each other.
        QVERIFY(marks[i].labelLeft >= 0 && marks[i].labelLeft + marks[i].labelWidth <= 1000);
        if (i)
            QVERIFY(marks[i].labelLeft >= marks[i - 1].labelLeft + marks[i - 1].labelWidth + 3);
    }
    QVERIFY2(got == labels, qPrintable(got.join(' ')));
    QCOMPARE(counted, size_t(columns.size()));
}

void TestChartScene::markTooltipListsEveryEventOrSaysHowManyMore() {
    ReadingSeries s;
    const qint64 t = 1'800'000'000'000;
    for (int i = 0; i < 30; ++i)
        s.addEvent(t + i, EventKind::CommunicationError,
                   QStringLiteral("Ошибка связи (всего %1)").arg(i + 1));
    // A mark refers to its events by the index of the first and a count, so it stands for a
    // consecutive run in the series. Filling it by hand leaves the merging out of this test.
    EventMark m;
    m.firstEvent = 0;
    m.count = 30;
    QStringList lines = markLines(s, m, 20);
    // The limit includes the closing line: 19 events are listed and 30 - 19 = 11 are left for "и
    // ещё".
    QCOMPARE(lines.size(), 20);
    QVERIFY(lines.front().endsWith(QStringLiteral("Ошибка связи (всего 1)")));
    QCOMPARE(lines.back(), QStringLiteral("… и ещё 11"));
    // Below the limit there is no closing line, and the listing stops at the mark's count although
    // the series holds 30 events.
    m.count = 3;
    lines = markLines(s, m, 20);
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.back().endsWith(QStringLiteral("(всего 3)")));
}

// Only a QCoreApplication is created, so nothing in this program may need fonts or widgets. That
// works because `eventMarks` takes its text measure as a function.
QTEST_GUILESS_MAIN(TestChartScene)
#include "tst_chartscene.moc"
