// Every label's and button's text has room in its control, in each window the program shows, at
// the display scales operators use (100, 125, 150 and 200 %). The scale is the process's own
// (Qt reads it once, before the application exists): `-scale PERCENT` picks it, and CTest runs
// the suite once per scale. Each run prints the tightest texts of each window, which is the
// report to read when a font or a window changes.
//
// A new window joins by one row in windowsToCheck().

#include "Appearance.h"
#include "ChartSession.h"
#include "ChartWindow.h"
#include "SimulatedBackend.h"
#include "StationRunView.h"
#include "StationWindow.h"
#include "ui_frmCurrentCalibr.h"
#include "ui_frmMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The main window and the calibration dialog as their constructors make them: the forms with the
// same appearance calls (their handlers and the device play no part in what fits).
std::unique_ptr<QWidget> mainWindow() {
    auto window = std::make_unique<QWidget>();
    Ui::TformMain ui;
    ui.setupUi(window.get());
    usePixelFontSizes(window.get());
    useCaptionsOnGroupFrames(window.get());
    window->setFixedSize(647, 519);
    return window;
}

std::unique_ptr<QWidget> calibrationDialog() {
    auto dialog = std::make_unique<QDialog>();
    Ui::TformCurrentCalibr ui;
    ui.setupUi(dialog.get());
    usePixelFontSizes(dialog.get());
    dialog->setFixedSize(273, 385);
    return dialog;
}

// The chart owns nothing of the session; the window is made and shown with a session that has
// seen no module yet, as when it is opened before the first plug.
struct ChartWithSession : QWidget {
    ChartSession session;
    ChartWindow* chart = new ChartWindow(session, this);
};

std::unique_ptr<QWidget> chartWindow() {
    auto holder = std::make_unique<ChartWithSession>();
    return holder;
}

// The station window at its start form, over a backend with nothing plugged in.
struct StationWithBackend : QWidget {
    SimulatedBackend backend;
    StationWindow* station = new StationWindow(backend);
    ~StationWithBackend() override { delete station; }
};

std::unique_ptr<QWidget> stationWindow() {
    return std::make_unique<StationWithBackend>();
}

// Its run view with a unit of each result, the longest words in the banner last.
std::unique_ptr<QWidget> stationRun() {
    auto view = std::make_unique<StationRunView>();
    view->begin(QStringLiteral("Рабочее место линия-2, оператор Петрова, профиль насос.json"));
    const UnitVerdict verdicts[] = {UnitVerdict::Passed, UnitVerdict::Failed,
                                    UnitVerdict::Different};
    int n = 0;
    for (const UnitVerdict verdict : verdicts) {
        UnitLine line;
        line.serial = QStringLiteral("K%1").arg(++n, 6, 10, QLatin1Char('0'));
        line.address = QString::number(100 + n);
        line.verdict = verdict;
        line.reason = QStringLiteral("модуль не ответил");
        line.time = QDateTime::currentDateTime();
        view->showUnit(line);
    }
    view->setUnsent(1234, 100);
    view->resize(1280, 1024);
    return view;
}

struct WindowToCheck {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
    // The top-level window whose controls are checked (the made widget itself unless given).
    std::function<QWidget*(QWidget*)> window;
};

std::vector<WindowToCheck> windowsToCheck() {
    return {
        {"main", mainWindow, {}},
        {"calibration", calibrationDialog, {}},
        {"chart", chartWindow,
         [](QWidget* made) { return static_cast<ChartWithSession*>(made)->chart; }},
        {"station", stationWindow,
         [](QWidget* made) { return static_cast<StationWithBackend*>(made)->station; }},
        {"station run", stationRun, {}},
    };
}

// The room a control gives its text, and the text's width in the control's font. `fits` is
// false when the text is wider than the room.
struct TextRoom {
    QString control;
    QString text;
    int needed = 0;
    int room = 0;
};

int labelRoom(const QLabel& label) {
    int room = label.contentsRect().width() - 2 * label.margin();
    if (label.indent() > 0 && !(label.alignment() & Qt::AlignHCenter))
        room -= label.indent();
    return room;
}

// The style's own rectangle for the text of a button, check box or radio button: what it draws
// the text into once the frame, the indicator and its spacing are taken away.
int buttonRoom(const QAbstractButton& button) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    QStyle::SubElement element = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(&button))
        element = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton*>(&button))
        element = QStyle::SE_RadioButtonContents;
    else if (const auto* push = qobject_cast<const QPushButton*>(&button))
        option.features =
            push->autoDefault() ? QStyleOptionButton::AutoDefaultButton : QStyleOptionButton::None;
    return button.style()->subElementRect(element, &option, &button).width();
}

// Labels that wrap their text need room for their longest word only; the others for the whole.
int neededWidth(const QFontMetrics& metrics, const QString& text, bool wraps) {
    const QString plain = QString(text).remove(QLatin1Char('&'));
    if (!wraps)
        return metrics.horizontalAdvance(plain);
    int widest = 0;
    for (const QString& word : plain.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    return widest;
}

std::vector<TextRoom> textRooms(QWidget* window) {
    std::vector<TextRoom> rooms;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (widget->objectName().startsWith(QLatin1String("qt_")) || !widget->isVisibleTo(window))
            continue;
        const QFontMetrics metrics(widget->font());
        TextRoom found;
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            if (label->text().isEmpty() || label->textFormat() == Qt::RichText)
                continue;
            found.text = label->text();
            found.needed = neededWidth(metrics, label->text(), label->wordWrap());
            found.room = labelRoom(*label);
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            if (button->text().isEmpty())
                continue;
            found.text = button->text();
            found.needed = neededWidth(metrics, button->text(), false);
            found.room = buttonRoom(*button);
        } else {
            continue;
        }
        found.control = widget->objectName().isEmpty()
                            ? QStringLiteral("%1 «%2»").arg(
                                  QLatin1String(widget->metaObject()->className()), found.text)
                            : widget->objectName();
        rooms.push_back(found);
    }
    return rooms;
}

} // namespace

class TestTextRoom : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void textHasRoom_data();
    void textHasRoom();
};

void TestTextRoom::initTestCase() {
    QVERIFY2(installTahomaIfMissing(), "Tahoma is neither installed nor found in Wine's fonts");
    QApplication::setFont(defaultFont());
    QCOMPARE(QFontInfo(QApplication::font()).family(), QStringLiteral("Tahoma"));
    qInfo("display scale %.0f %%, %s", QGuiApplication::primaryScreen()->devicePixelRatio() * 100,
          qUtf8Printable(QFontInfo(QApplication::font()).family()));
}

void TestTextRoom::textHasRoom_data() {
    QTest::addColumn<QString>("window");
    for (const WindowToCheck& w : windowsToCheck())
        QTest::newRow(w.name) << QString::fromLatin1(w.name);
}

// Shown and laid out as the operator sees it, every text measured against its room; all that do
// not fit are named together, with the widths.
void TestTextRoom::textHasRoom() {
    QFETCH(QString, window);
    const auto all = windowsToCheck();
    const auto entry = std::find_if(all.begin(), all.end(), [&](const WindowToCheck& w) {
        return window == QLatin1String(w.name);
    });
    QVERIFY(entry != all.end());
    const std::unique_ptr<QWidget> made = entry->make();
    QWidget* top = entry->window ? entry->window(made.get()) : made.get();
    top->show();
    QVERIFY(QTest::qWaitForWindowExposed(top));
    QCoreApplication::processEvents();

    std::vector<TextRoom> rooms = textRooms(top);
    QVERIFY(!rooms.empty());
    std::sort(rooms.begin(), rooms.end(), [](const TextRoom& a, const TextRoom& b) {
        return a.room - a.needed < b.room - b.needed;
    });
    QStringList tight, cut;
    for (const TextRoom& r : rooms) {
        const QString line = QStringLiteral("%1 \"%2\": %3 px of text in %4 px")
                                 .arg(r.control, r.text)
                                 .arg(r.needed)
                                 .arg(r.room);
        if (r.needed > r.room)
            cut << line;
        else if (tight.size() < 3)
            tight << line;
    }
    qInfo("%s: %d texts, %d cut; tightest that fit: %s", qUtf8Printable(window), int(rooms.size()),
          int(cut.size()), qUtf8Printable(tight.join(QStringLiteral("; "))));
    QVERIFY2(cut.isEmpty(), qUtf8Printable(cut.join(QStringLiteral("\n  "))));
}

// `-scale PERCENT` (100 unless given) is the display scale; the other arguments are Qt Test's.
int main(int argc, char** argv) {
    std::vector<char*> rest;
    double percent = 100;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "-scale") == 0 && i + 1 < argc) {
            percent = std::atof(argv[++i]);
            continue;
        }
        rest.push_back(argv[i]);
    }
    if (percent < 50 || percent > 400) {
        std::fprintf(stderr, "-scale takes a percentage from 50 to 400\n");
        return 2;
    }
    qputenv("QT_SCALE_FACTOR", QByteArray::number(percent / 100.0));
    int restCount = int(rest.size());
    QApplication app(restCount, rest.data());
    TestTextRoom test;
    return QTest::qExec(&test, restCount, rest.data());
}

#include "tst_textroom.moc"
