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
#include <QWheelEvent>
#include <QXmlStreamReader>

using namespace chart;

// Each test slot with a matching _data slot runs once per row, fetching its values by column name.
// All but the axis test build their own ConnectedWindow and wait for the connection first, so they
// share no state and can run alone; the axis test needs no module, as it fills a series by hand.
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
    void eventsOnAxisAndUnderCursor_data();
    void eventsOnAxisAndUnderCursor();
    void closingMainWindowEndsProgram();

private:
    // Looks the object up in the window's child tree on each call and dereferences it at once, so
    // the window must already own a ChartActions.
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
    // The chart window does not exist until it is first asked for; the pointer is null here and
    // set after either way of opening.
    QVERIFY(!actions(w.window).chartWindow());
    if (fromMenu) {
        QStringList seen;
        QTimer look;
        // Fires while sendEvent below is still inside the open menu, so the timer has to start
        // before the event is sent. Ticks that find no popup do nothing.
        connect(&look, &QTimer::timeout, [&] {
            if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* a : m->actions())
                    if (!a->isSeparator())
                        seen << a->text();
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
        // A window shortcut fires only in the active window, so the main window is activated
        // before the key press.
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
    // With the shortest span, a view that stopped following would soon leave the newest report
    // outside its edges.
    view->setSpan(ChartView::MinSpanMs);

    // The poll goes on: new reports come in and the view's right edge follows them.
    TStatusReport s = w.module->status();
    s.Input2State = 1;
    w.module->setStatus(s);
    // The size test comes first, so the index is never negative. Input2 set in the newest report
    // proves it was taken after setStatus, not left over from before.
    QTRY_VERIFY(session.series().size() >= 3 &&
                session.series().port(Input2, session.series().size() - 1));
    const qsizetype last = session.series().size() - 1;
    QVERIFY(view->following());
    QVERIFY(view->startMs() <= session.series().time(last));
    QVERIFY(view->endMs() >= session.series().time(last));
    QCOMPARE(session.serialAt(session.series().time(last)), TUSBData.SerialNumber);

    // Counts afresh on each call, which lets the QTRY macros below poll it until the event
    // arrives.
    const auto count = [&](EventKind kind) {
        return std::count_if(session.series().events().begin(), session.series().events().end(),
                             [kind](const ChartEvent& e) { return e.kind == kind; });
    };
    QCOMPARE(count(EventKind::Connected), 1);
    QVERIFY(w.backend.unplug(w.module));
    QTRY_COMPARE(count(EventKind::Disconnected), 1);
    // The disconnect has just been seen, so it is the newest event. Its time is the reference for
    // the gap checked below.
    const qint64 at = session.series().events().back().timeMs;
    QVERIFY(at >= view->startMs() && at <= view->endMs());
    // The next report after the re-plug starts a new stretch; lines do not join across the gap.
    w.backend.plug(w.module);
    QTRY_COMPARE(count(EventKind::Connected), 2);
    // A larger size alone could come from reports that arrived between reading last and the
    // unplug; a newest time later than the disconnect shows that one came after the re-plug. It
    // also guarantees that lowerBound below finds an existing report.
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
    QTRY_VERIFY(session.series().size() >= 3);
    actions(w.window).showAction()->trigger();
    ChartWindow* chart = actions(w.window).chartWindow();
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    // Replaces the file prompt with a fixed answer, so it must be set before the click. The same
    // path is returned whatever role is asked for.
    chart->chooseFile = [&](ChartWindow::FileRole) { return path; };
    const QString button = name.endsWith(".csv") ? QStringLiteral("Сохранить данные…")
                                                 : QStringLiteral("Сохранить изображение…");
    // Buttons are matched by their visible text. If none matches, nothing is saved and opening the
    // file below fails, since the temporary directory starts empty.
    for (QPushButton* b : chart->findChildren<QPushButton*>())
        if (b->text() == button)
            b->click();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    if (name.endsWith(".png")) {
        QImage image;
        QVERIFY(image.loadFromData(bytes, "PNG"));
        // The picture has one pixel per unit of the view's size.
        QCOMPARE(image.size(), chart->view()->size());
    } else if (name.endsWith(".svg")) {
        QXmlStreamReader xml(bytes);
        int texts = 0;
        // atEnd() is also true after a parse error, so the loop ends on broken XML too and
        // hasError() has to be checked afterwards.
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"text")
                ++texts;
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QVERIFY(bytes.contains("Ток, мА"));
        // Labels must be written as text elements; drawn as outlines they would not be counted.
        QVERIFY(texts > 10);
    } else {
        // Trimming drops the final line break, which would otherwise add an empty last entry.
        // Three lines mean the header and at least two rows.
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
    // Returns the whole list of checked buttons, so comparing it with one name also fails if a
    // second button stays checked.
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
    // An angle delta of 120 is one wheel notch away from the user, which zooms in: the span must
    // drop below the 60000 ms that the button set.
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
    const auto* statistics = actions(w.window).chartWindow()->findChild<QLabel*>("statistics");
    // The text and the report count are both read again on each try. The line break after the
    // number stops a count of 12 from matching a label that says 123.
    QTRY_VERIFY2(
        statistics->text().contains(QStringLiteral("измерений: %1\n").arg(session.series().size())),
        qPrintable(statistics->text()));
}

void TestChartWindow::eventsOnAxisAndUnderCursor_data() {
    QTest::addColumn<int>("cursorPx"); // from the plot's left edge, one second a pixel
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("notListed");
    const QString before = QStringLiteral("событие до отрезка");
    const QString command = QStringLiteral("команда 7");
    const QString profile = QStringLiteral("профиль x");
    // The command is at 300 s, so at pixel 300, and the profile at pixel 310. An event is listed
    // up to 3 pixels from the cursor: 303 still finds the command but is 7 from the profile, while
    // 296 is 4 away and finds nothing.
    QTest::newRow("on an event") << 300 << QStringList{command} << QStringList{profile, before};
    QTest::newRow("3 px off") << 303 << QStringList{command} << QStringList{profile, before};
    QTest::newRow("4 px off") << 296 << QStringList{} << QStringList{command, profile, before};
    // The earlier event is 1 s before the span, at pixel -1. The cursor at 0 is one pixel from it,
    // so it is listed although it has no letter on the axis.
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
    series.addEvent(from + 310'000, EventKind::ProfileApplied, QStringLiteral("профиль x"));
    series.addEvent(to + 5000, EventKind::Disconnected, QStringLiteral("событие после отрезка"));
    ChartView view(series);
    view.setSpan(to - from);
    view.showUntil(to);
    const int left = 78; // the plot's left margin
    // The plot is left exactly 600 pixels for 600 s, with 12 for the right margin. If the view's
    // margins change, these numbers must follow, or the pixel offsets in the rows no longer mean
    // seconds.
    view.resize(left + 600 + 12, 620);
    QMouseEvent move(QEvent::MouseMove, QPointF(left + cursorPx, 100), QPointF(), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);

    // Painting to SVG keeps the drawn strings as text, so the checks can search for them. The
    // painter is ended before the result is read.
    SvgPaintDevice svg(view.size());
    QPainter p(&svg);
    view.paint(p, view.rect(), true);
    p.end();
    const QString text = QString::fromUtf8(svg.svg());
    // Only the events inside the span get their letter on the axis.
    for (const char* letter : {">К<", ">Ф<"})
        QVERIFY2(text.contains(QString::fromUtf8(letter)), letter);
    // These belong to the events 1 s before and 5 s after the span.
    for (const char* letter : {">П<", ">О<"})
        QVERIFY2(!text.contains(QString::fromUtf8(letter)), letter);
    for (const QString& t : listed)
        QVERIFY2(text.contains(t), qPrintable(t));
    for (const QString& t : notListed)
        QVERIFY2(!text.contains(t), qPrintable(t));
}

void TestChartWindow::closingMainWindowEndsProgram() {
    ConnectedWindow w;
    QVERIFY(w.waitConnected());
    actions(w.window).showAction()->trigger();
    // Without a visible chart window the test would prove nothing, as closing the only window ends
    // the program anyway.
    QVERIFY(actions(w.window).chartWindow()->isVisible());
    // An open chart window must not keep the program running without its main window.
    bool timedOut = false;
    // Queued so that the close happens inside exec(); a quit requested before the loop starts
    // would be lost.
    QTimer::singleShot(0, w.window, [&] { w.window->close(); });
    // Fallback that keeps a failing run from hanging: the flag tells this forced quit from the one
    // caused by closing the main window.
    QTimer::singleShot(5000, qApp, [&] {
        timedOut = true;
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    QVERIFY(!timedOut);
}

QTEST_MAIN(TestChartWindow)
#include "tst_chartwindow.moc"
