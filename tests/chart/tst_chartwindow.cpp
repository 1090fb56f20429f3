// The readings window over the main window and a simulated module: it opens from the context
// menu and Ctrl+G, follows new reports, marks a disconnect, and saves what it shows.
#include "ChartActions.h"
#include "ChartSession.h"
#include "ChartView.h"
#include "ChartWindow.h"
#include "ConnectedWindow.h"
#include "ModalBoxes.h"
#include "ProgramState.h"
#include "ReadingSeries.h"
#include "SvgPaintDevice.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <QXmlStreamReader>

using namespace chart;

// Tests that need the whole program run a ConnectedWindow with a simulated module and wait on its
// polling. The drawing and statistics tests feed a ReadingSeries or a ChartSession directly with
// chosen times, so their numbers do not depend on the poll.
class TestChartWindow : public QObject {
    Q_OBJECT
private slots:
    void opens_data();
    void opens();
    void followsReportsAndMarksDisconnect();
    void savesPictureAndData_data();
    void savesPictureAndData();
    void spanButtonsShowTheSpan();
    void statisticsCatchUpWhenReportsStop();
    void statisticsInPlainNumbers_data();
    void statisticsInPlainNumbers();
    void followingRedrawsOnlyWhatChanged_data();
    void followingRedrawsOnlyWhatChanged();
    void eventsOnAxisAndUnderCursor_data();
    void eventsOnAxisAndUnderCursor();
    void mergedMarkTooltipListsItsEvents();
    void closingMainWindowEndsProgram();

private:
    // Looks the actions up by type in the main window's object tree. The result is dereferenced at
    // once, so the window must already have them as a child.
    static ChartActions& actions(TformMain* w) { return *w->findChild<ChartActions*>(); }
};

void TestChartWindow::opens_data() {
    QTest::addColumn<bool>("fromMenu");
    QTest::newRow("context menu") << true;
    QTest::newRow("Ctrl+G") << false;
}

void TestChartWindow::opens() {
    QFETCH(bool, fromMenu);
    ConnectedWindow w;
    QVERIFY(w.waitConnected());
    // The chart window does not exist until the action is first triggered, so the pointer has to
    // be read again afterwards.
    QVERIFY(!actions(w.window).chartWindow());
    if (fromMenu) {
        QStringList seen;
        QTimer look;
        // The menu runs inside the sendEvent call below, so only a timer can look at it while it
        // is open. A tick that finds no popup does nothing and the next one tries again.
        connect(&look, &QTimer::timeout, [&] {
            if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* a : m->actions())
                    if (!a->isSeparator())
                        seen << a->text();
                // Closing the menu lets sendEvent return, but it chooses nothing, hence the
                // separate trigger.
                m->close();
                // Chosen from the menu: the action's own trigger, as a click does.
                actions(w.window).showAction()->trigger();
            }
        });
        look.start(5);
        const QPoint at(3, 3);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, w.window->mapToGlobal(at));
        QApplication::sendEvent(w.window, &event);
        look.stop();
        QVERIFY(seen.contains(QStringLiteral("Графики измерений…")));
    } else {
        // A shortcut of a window is matched only while that window is active.
        w.window->activateWindow();
        QTest::keyClick(w.window, Qt::Key_G, Qt::ControlModifier);
    }
    ChartWindow* chart = actions(w.window).chartWindow();
    QVERIFY(chart);
    QTRY_VERIFY(chart->isVisible());
    QCOMPARE(chart->windowTitle(), QStringLiteral("Измерения во времени"));
}

void TestChartWindow::followsReportsAndMarksDisconnect() {
    ConnectedWindow w;
    QVERIFY(w.waitConnected());
    ChartSession& session = actions(w.window).session();
    actions(w.window).showAction()->trigger();
    ChartView* view = actions(w.window).chartWindow()->view();
    // The shortest span makes the checks on the view's edges strict: a view that stopped following
    // would soon leave the latest report outside.
    view->setSpan(ChartView::MinSpanMs);

    // The poll goes on: new reports come in and the view's right edge follows them.
    TStatusReport s = w.module->status();
    // Changing an input marks the reports polled from now on, so the wait below cannot be
    // satisfied by readings taken earlier.
    s.Input2State = 1;
    w.module->setStatus(s);
    // The size is tested first, so that the index of the last reading is valid when its port is
    // read.
    QTRY_VERIFY(session.series().size() >= 3 &&
                session.series().port(Input2, session.series().size() - 1));
    const qsizetype last = session.series().size() - 1;
    QVERIFY(view->following());
    QVERIFY(view->startMs() <= session.series().time(last));
    QVERIFY(view->endMs() >= session.series().time(last));
    QCOMPARE(session.serialAt(session.series().time(last)), TUSBData.SerialNumber);

    // Counts afresh on each call, which lets QTRY_COMPARE poll it while the events arrive.
    const auto count = [&](EventKind kind) {
        return std::count_if(session.series().events().begin(), session.series().events().end(),
                             [kind](const ChartEvent& e) { return e.kind == kind; });
    };
    QCOMPARE(count(EventKind::Connected), 1);
    QVERIFY(w.backend.unplug(w.module));
    QTRY_COMPARE(count(EventKind::Disconnected), 1);
    // Copied as a number, since the re-plug below adds another event and the last one will then be
    // a different one.
    const qint64 at = session.series().events().back().timeMs;
    QVERIFY(at >= view->startMs() && at <= view->endMs());
    // The next report after the re-plug starts a new stretch; lines do not join across the gap.
    w.backend.plug(w.module);
    QTRY_COMPARE(count(EventKind::Connected), 2);
    // The Connected event alone is not enough: the new stretch exists only once a reading later
    // than the disconnect has come in. That also guarantees that `lowerBound` finds one.
    QTRY_VERIFY(session.series().size() > last + 1 &&
                session.series().time(session.series().size() - 1) > at);
    QVERIFY(session.series().startsSegment(session.series().lowerBound(at)));
}

void TestChartWindow::savesPictureAndData_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("PNG") << "chart.png";
    QTest::newRow("SVG") << "chart.svg";
    QTest::newRow("CSV") << "data.csv";
}

void TestChartWindow::savesPictureAndData() {
    QFETCH(QString, name);
    ConnectedWindow w;
    QVERIFY(w.waitConnected());
    ChartSession& session = actions(w.window).session();
    // The CSV check needs a heading and at least two rows of readings, so some reports must be in
    // before saving.
    QTRY_VERIFY(session.series().size() >= 3);
    actions(w.window).showAction()->trigger();
    ChartWindow* chart = actions(w.window).chartWindow();
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    // Answers the window's request for a file name with the temporary path, whatever role is asked
    // for, so the click below needs no user.
    chart->chooseFile = [&](ChartWindow::FileRole) { return path; };
    // PNG and SVG go through the same button, so the name's ending has to decide the picture's
    // format.
    const QString button = name.endsWith(".csv") ? QStringLiteral("Сохранить данные…")
                                                 : QStringLiteral("Сохранить изображение…");
    for (QPushButton* b : chart->findChildren<QPushButton*>())
        if (b->text() == button)
            b->click();
    // A click runs its slots before returning, so the file is expected to be complete here without
    // waiting.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    if (name.endsWith(".png")) {
        QImage image;
        QVERIFY(image.loadFromData(bytes, "PNG"));
        QCOMPARE(image.size(), chart->view()->size());
    } else if (name.endsWith(".svg")) {
        QXmlStreamReader xml(bytes);
        int texts = 0;
        // The reader also reports its end on a syntax error, so the loop stops on broken XML and
        // `hasError` has to be asked separately. Counting text elements shows that labels are
        // saved as text, not as outlines.
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"text")
                ++texts;
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QVERIFY(bytes.contains("Ток, мА"));
        QVERIFY(texts > 10);
    } else {
        // Trimming removes the final line break, which would otherwise count as one more, empty
        // line.
        const QList<QByteArray> lines = bytes.trimmed().split('\n');
        QVERIFY(lines.size() >= 3);
        QVERIFY(lines[0].startsWith("time,serial,current_ma"));
    }
}

void TestChartWindow::spanButtonsShowTheSpan() {
    ConnectedWindow w;
    QVERIFY(w.waitConnected());
    actions(w.window).showAction()->trigger();
    ChartWindow* chart = actions(w.window).chartWindow();
    // Returns every checked button rather than the first, so two buttons pressed together would
    // fail the comparison as well.
    auto checked = [chart] {
        QStringList out;
        for (QPushButton* b : chart->findChildren<QPushButton*>())
            if (b->isChecked())
                out << b->text();
        return out;
    };
    for (QPushButton* b : chart->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("1 мин"))
            b->click();
    QCOMPARE(checked(), QStringList{QStringLiteral("1 мин")});
    // A zoom leaves a span no button names: none may look chosen.
    ChartView* view = chart->view();
    const QPointF at(view->width() / 2, view->height() / 2);
    // An angle of 120 is one notch of an ordinary wheel, turned away from the user, which must
    // shorten the span below the minute just chosen.
    QWheelEvent wheel(at, view->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    QVERIFY(view->spanMs() < 60000);
    QCOMPARE(checked(), QStringList{});
}

void TestChartWindow::statisticsCatchUpWhenReportsStop() {
    ConnectedWindow w;
    QVERIFY(w.waitConnected());
    actions(w.window).showAction()->trigger();
    ChartSession& session = actions(w.window).session();
    QTRY_VERIFY(session.series().size() >= 3);
    // The figures below the chart change at most once a second; the last report before the
    // module goes must still reach them.
    QVERIFY(w.backend.unplug(w.module));
    // The label is found by its object name, so renaming it in the window breaks this lookup.
    const auto* statistics = actions(w.window).chartWindow()->findChild<QLabel*>("statistics");
    QTRY_VERIFY2(
        statistics->text().contains(QStringLiteral("измерений: %1\n").arg(session.series().size())),
        qPrintable(statistics->text()));
}

// Of the 61 reports, 9 have the relay on: 6 in the first pulse and 3 at the end. The mean current
// is (9 * 2502 + 52 * 16) / 61, about 382.8, and the mean voltage is 12513 + 9 / 61, about
// 12513.1.
void TestChartWindow::statisticsInPlainNumbers_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("Russian") << "ru_RU"
                             << QStringList{"Ток: мин. 16, сред. 382,8, макс. 2502 мА",
                                            "напряжение: мин. 12513, сред. 12513,1, макс. 12514 мВ",
                                            "вкл. 1,5 с / выкл. 12 с"};
    QTest::newRow("C") << "C"
                       << QStringList{"Ток: мин. 16, сред. 382.8, макс. 2502 мА",
                                      "напряжение: мин. 12513, сред. 12513.1, макс. 12514 мВ",
                                      "вкл. 1.5 с / выкл. 12 с"};
}

void TestChartWindow::statisticsInPlainNumbers() {
    QFETCH(QString, locale);
    QFETCH(QStringList, shown);
    const QLocale before;
    QLocale::setDefault(QLocale(locale));
    ChartSession session;
    QDateTime t = QDateTime::currentDateTime().addSecs(-60);
    // The session reads its time through this function, and the lambda refers to `t`, so `t` must
    // be set before each report is handed over.
    session.clock = [&t] { return t; };
    session.moduleConnected(QStringLiteral("S"));
    // Reports at 4 Hz; the relay on for 1.5 s, off for 12 s and on again: one finished cycle.
    const QDateTime first = QDateTime::currentDateTime().addSecs(-60);
    for (int at = 0; at <= 15000; at += 250) {
        // The first pulse lasts from 1000 to 2500 ms and the next begins at 14500, giving 1.5 s on
        // and 12 s off. The last pulse never ends, so it may not count as a cycle.
        const bool relay = (at >= 1000 && at < 2500) || at >= 14500;
        TStatusReport s;
        s.Current = relay ? 2502 : 16;
        s.Voltage = relay ? 12514 : 12513;
        s.SupplyVoltage = 24000;
        s.RelayState = relay;
        t = first.addMSecs(at);
        session.statusReceived(s);
    }
    // The clock returns to the present before the window is built. The labels are read with no
    // event loop in between, so the constructor itself has to fill them.
    t = QDateTime::currentDateTime();
    ChartWindow window(session);
    const QString text = window.findChild<QLabel*>("statistics")->text() + '\n' +
                         window.findChild<QLabel*>("cycles")->text();
    // Restored before the checks, since a failing QVERIFY2 leaves the function at once.
    QLocale::setDefault(before);
    for (const QString& s : shown)
        QVERIFY2(text.contains(s), qPrintable(text));
}

void TestChartWindow::followingRedrawsOnlyWhatChanged_data() {
    QTest::addColumn<qint64>("span");
    QTest::addColumn<qint64>("stepMs"); // the clock's advance between two paints
    // The plot is about 1000 px wide, so a step moves the view by roughly 4 columns in the first
    // row and by less than 2 in the others. No step is a whole number of columns, which exercises
    // the rounding of the shift.
    QTest::newRow("1 min") << qint64(60000) << qint64(250);
    QTest::newRow("10 min") << qint64(600000) << qint64(1000);
    QTest::newRow("24 h") << qint64(ChartView::MaxSpanMs) << qint64(150000);
}

void TestChartWindow::followingRedrawsOnlyWhatChanged() {
    QFETCH(qint64, span);
    QFETCH(qint64, stepMs);
    // The screen keeps its picture and draws only the new columns: what it shows must be what a
    // whole drawing shows, through new reports, a burst of events and an outage.
    const qint64 start = 1'800'000'000'000;
    ReadingSeries series(ChartView::MaxSpanMs * 2, 500);
    qint64 now = start;
    auto report = [&](int i) {
        Reading r;
        // Extremes every 50 reports keep the value axes still.
        r.values = {i % 50 == 0 ? 900 : 400 + i % 7 * 20, 12000 + i % 50, 24000, 7};
        // The relay bit flips every 20 reports, so edges of the relay trace also pass through the
        // newly drawn columns.
        r.ports = uint8_t((i / 20) % 2 ? 1u << Relay : 0);
        series.append(now, r);
    };
    int i = 0;
    // Long spans get 2000 readings, about two to a column; one minute gets 240, at the normal 250
    // ms.
    const qint64 historyStep = std::max<qint64>(250, span / 2000);
    // `now` itself is the loop variable because `report` stamps each reading with it. The loop
    // leaves it at `start`, where the live steps go on.
    for (now = start - span; now < start; now += historyStep)
        report(i++);
    ChartView view(series);
    view.now = [&now] { return now; };
    view.setSpan(span);
    view.resize(1090, 620);
    for (int step = 0; step < 120; ++step) {
        now += stepMs;
        if (step < 60 || step > 80) // a silence of 20 steps
            report(i++);
        // Five events at one moment must merge into one mark, whose wider label can reach columns
        // drawn earlier; those need redrawing too.
        if (step == 30)
            for (int e = 0; e < 5; ++e)
                series.addEvent(now, EventKind::CommunicationError, QStringLiteral("ошибка"));
        if (step == 45)
            series.addEvent(now, EventKind::CommandSent, QStringLiteral("команда"));
        // The grab goes through the widget's own painting, which may reuse its kept picture. Both
        // images use the same format, so they can be compared pixel by pixel.
        const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // A new QImage is not cleared, so the whole drawing must cover every pixel for the
        // comparison to hold.
        QImage whole(view.size(), QImage::Format_RGB32);
        QPainter p(&whole);
        view.paint(p, whole.rect(), false);
        p.end();
        QVERIFY2(shown == whole, qPrintable(QStringLiteral("step %1").arg(step)));
    }
    // Most paints drew only some columns.
    QVERIFY2(view.paintCounts().partial > 60, qPrintable(QStringLiteral("%1 whole, %2 partial")
                                                             .arg(view.paintCounts().whole)
                                                             .arg(view.paintCounts().partial)));
}

void TestChartWindow::eventsOnAxisAndUnderCursor_data() {
    QTest::addColumn<int>("cursorPx"); // from the plot's left edge, one second a pixel
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("notListed");
    const QString before = QStringLiteral("событие до отрезка");
    const QString command = QStringLiteral("команда 7");
    const QString profile = QStringLiteral("профиль x");
    QTest::newRow("on an event") << 300 << QStringList{command} << QStringList{profile, before};
    QTest::newRow("3 px off") << 303 << QStringList{command} << QStringList{profile, before};
    // The cursor picks up events within 3 px. The command lies at 300, so 303 still lists it and
    // 296, 4 px away, does not.
    QTest::newRow("4 px off") << 296 << QStringList{} << QStringList{command, profile, before};
    // The earlier event is one second, thus one pixel, before the span: near enough to be listed
    // under the cursor, though it gets no letter on the axis.
    QTest::newRow("just outside the span")
        << 0 << QStringList{before} << QStringList{command, profile};
}

void TestChartWindow::eventsOnAxisAndUnderCursor() {
    QFETCH(int, cursorPx);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, notListed);
    const qint64 from = 1'800'000'000'000, to = from + 600'000;
    ReadingSeries series;
    series.addEvent(from - 1000, EventKind::Connected, QStringLiteral("событие до отрезка"));
    series.addEvent(from + 300'000, EventKind::CommandSent, QStringLiteral("команда 7"));
    series.addEvent(from + 330'000, EventKind::ProfileApplied, QStringLiteral("профиль x"));
    series.addEvent(to + 5000, EventKind::Disconnected, QStringLiteral("событие после отрезка"));
    ChartView view(series);
    view.setSpan(to - from);
    view.showUntil(to);
    const int left = 78; // the plot's left margin
    // Margins of 78 and 12 px leave 600 px for 600 s. The cursor positions in the rows depend on
    // this, so a change of the view's margins has to be repeated here.
    view.resize(left + 600 + 12, 620);
    QMouseEvent move(QEvent::MouseMove, QPointF(left + cursorPx, 100), QPointF(), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);

    // Drawing into SVG keeps the words as text, so the test can search for them without reading
    // pixels.
    SvgPaintDevice svg(view.size());
    QPainter p(&svg);
    view.paint(p, view.rect(), true);
    p.end();
    const QString text = QString::fromUtf8(svg.svg());
    // Only the events inside the span get their letter on the axis.
    for (const char* letter : {">К<", ">Ф<"})
        QVERIFY2(text.contains(QString::fromUtf8(letter)), letter);
    // The brackets match an element holding the letter alone, so the same letter inside a longer
    // text does not count.
    for (const char* letter : {">П<", ">О<"})
        QVERIFY2(!text.contains(QString::fromUtf8(letter)), letter);
    for (const QString& t : listed)
        QVERIFY2(text.contains(t), qPrintable(t));
    for (const QString& t : notListed)
        QVERIFY2(!text.contains(t), qPrintable(t));
}

void TestChartWindow::mergedMarkTooltipListsItsEvents() {
    const qint64 from = 1'800'000'000'000, to = from + 600'000;
    ReadingSeries series;
    for (int i = 1; i <= 3; ++i)
        series.addEvent(from + 300'000 + i, EventKind::CommunicationError,
                        QStringLiteral("Ошибка связи (всего %1)").arg(i));
    // This event lies about one second, or one pixel, after the errors, so it shares their mark.
    // Its text contains markup, which the tooltip must show as written rather than interpret,
    // hence the escaped form expected below.
    series.addEvent(from + 301'000, EventKind::ProfileApplied, QStringLiteral("Применён <b>x</b>"));
    ChartView view(series);
    view.setSpan(to - from);
    view.showUntil(to);
    view.resize(78 + 600 + 12, 620);
    view.show();
    (void)view.grab();
    // The label under the axis, at the events' column (a second a pixel).
    const QPoint at(78 + 300, 620 - 34 + 24);
    // Sent by hand, so the test need not wait for the delay of a resting mouse.
    QHelpEvent help(QEvent::ToolTip, at, view.mapToGlobal(at));
    QApplication::sendEvent(&view, &help);
    const QString tip = QToolTip::text();
    // The tooltip is shared by the whole application; hiding it keeps this text from reaching a
    // later test. Its text has already been copied.
    QToolTip::hideText();
    for (const char* line : {"(всего 1)", "(всего 3)", "Применён &lt;b&gt;x&lt;/b&gt;"})
        QVERIFY2(tip.contains(QString::fromUtf8(line)), qPrintable(tip));
}

void TestChartWindow::closingMainWindowEndsProgram() {
    ConnectedWindow w;
    QVERIFY(w.waitConnected());
    actions(w.window).showAction()->trigger();
    QVERIFY(actions(w.window).chartWindow()->isVisible());
    // An open chart window must not keep the program running without its main window.
    bool timedOut = false;
    // The close is queued to happen inside `exec`. A quit requested before the loop runs would
    // have no effect, and the loop would then wait for the timeout.
    QTimer::singleShot(0, w.window, [&] { w.window->close(); });
    // Ends the loop if the program would not, so a failure shows up as `timedOut` instead of a
    // test that hangs.
    QTimer::singleShot(5000, qApp, [&] {
        timedOut = true;
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    QVERIFY(!timedOut);
}

// Creates a full QApplication, which the widgets, menus and tooltips here require.
QTEST_MAIN(TestChartWindow)
#include "tst_chartwindow.moc"
