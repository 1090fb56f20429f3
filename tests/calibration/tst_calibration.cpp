// The current calibration dialog over the simulated module: the corrected coefficient, the two
// write buttons with their pause and reload, refused texts, the coefficient's arrows, keys that
// must neither close nor send, the mirrored readings and where the dialog first shows.
#include "Appearance.h"
#include "Application.h"
#include "ConnectedWindow.h"
#include "Controls.h"
#include "frmCurrentCalibr.h"
#include "frmMain.h"
#include "ModalBoxes.h"
#include "ProgramState.h"
#include "ScopedWindowLimits.h"
#include "ui_frmCurrentCalibr.h"
#include "ui_frmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QTimer>

using Report = ModuleSimulator::Report;

namespace {

// Russian writes the decimal separator as a comma and groups thousands, so this locale serves both
// the fraction tests and the check that the coefficient stays ungrouped.
QLocale commaLocale() {
    return QLocale(QLocale::Russian);
}
// The C locale takes a point as decimal separator. cleanup() also returns to it between tests.
QLocale pointLocale() {
    return QLocale::c();
}

// Output reports other than the poll's status requests.
std::vector<Report> dialogCommands(const ConnectedWindow& w) {
    // The command code is the second byte of a report, hence at(1). The reports keep the order in
    // which they were written, so a test may look at front() for the first command.
    std::vector<Report> list;
    for (const Report& r : w.written())
        if (r.at(1) != CmdStatus)
            list.push_back(r);
    return list;
}

// A fast timer's ticks: the longest gap between two of them is the longest time the main thread
// handled no event at all.
class TickRecorder {
public:
    // The clock starts before the timer, so ticks are milliseconds since construction. Create the
    // recorder just before the click to be measured, as time spent earlier without events would
    // count as a gap too.
    TickRecorder() {
        m_clock.start();
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_ticks.push_back(m_clock.elapsed()); });
        m_timer.start(5);
    }
    // Ticks at 5, 10 and 515 ms, asked at 517 ms, give gaps of 5, 5, 505 and 2, so the result is
    // 505. With no tick at all the result is the whole time since construction.
    qint64 longestGap() const {
        qint64 gap = 0, last = 0;
        for (qint64 t : m_ticks) {
            gap = std::max(gap, t - last);
            last = t;
        }
        // The stretch after the last tick counts as well: when a handler blocks right up to its
        // return, the timer has had no chance to fire before the test asks, and the pause would
        // otherwise be missed.
        return std::max(gap, m_clock.elapsed() - last);
    }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    std::vector<qint64> m_ticks;
};

Ui::TformCurrentCalibr& ui(const ConnectedWindow& w) {
    return *w.dialog->ui();
}

// Looked up by object name instead of through the ui struct. Its text has to agree with the value
// of UpDown1, which the tests check side by side.
QLineEdit* edMainCoef(const ConnectedWindow& w) {
    return findControl<QLineEdit>(w.dialog, QStringLiteral("edMainCoef"));
}

// Shows the dialog without a modal loop, so the test goes on running beside it. False means the
// window was not exposed within Qt's default wait; opensModallyFromTheMainWindow covers the modal
// way in.
bool open(const ConnectedWindow& w) {
    w.dialog->show();
    return QTest::qWaitForWindowExposed(w.dialog);
}

// A status report measuring `current`, with the poll stopped so that the module's own reports do
// not replace it; true once the window has taken it. The test runs outside every handler, so no
// exchange is under way that could turn the poll on again.
bool measure(const ConnectedWindow& w, uint16_t current) {
    // The timer is not started again here, so after measure() a test works without the periodic
    // poll unless something else turns it on.
    SetTimerEnabled(w.window->tmUpdater, false);
    // Starting from the module's present status keeps the other fields, such as voltages set
    // earlier with setStatus, in the injected report.
    TStatusReport s = w.module->status();
    s.Current = current;
    s.EndMark = 13;
    s.StatusMark = 13;
    w.module->injectReport(InputReport(s));
    // The wait ends at once if LastCurrent already equals `current`. A test that needs proof of a
    // fresh report must pass a new value, as mirrorsReadingsWhileShown does with 321, 654 and 987.
    return QTest::qWaitFor([&] { return w.window->LastCurrent == current; }, 3000);
}

// Gives the middle of one arrow in the spin box's own coordinates, ready for QTest::mouseClick.
// The style is asked for the place because arrow geometry differs between styles; the option is
// filled by hand since QSpinBox::initStyleOption is protected.
QPoint arrowCentre(const QSpinBox* spin, bool up) {
    QStyleOptionSpinBox opt;
    opt.initFrom(spin);
    opt.frame = spin->hasFrame();
    opt.buttonSymbols = spin->buttonSymbols();
    opt.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField | QStyle::SC_SpinBoxUp |
                      QStyle::SC_SpinBoxDown;
    // Both directions are marked as possible whatever the value is, so the option does not depend
    // on how near the spin box is to a limit.
    opt.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    return spin->style()
        ->subControlRect(QStyle::CC_SpinBox, &opt,
                         up ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown, spin)
        .center();
}

// The %1 is filled with the computed, already truncated value, for instance 70000 or -1000. The
// limits are those of an unsigned 16-bit number.
const QString outOfRange = QStringLiteral("Рассчитанный коэффициент %1 вне диапазона 0..65535.");

} // namespace

// Each test builds its own window and simulated module, so no state of the dialog carries over.
// What does outlast a test is the default locale, which tests set before building the window and
// cleanup() puts back, and the short limits, which live as long as this object.
class TestCalibration : public QObject {
    Q_OBJECT
    // A short pause after each write; writeShuntParameters keeps the real one.
    const ScopedWindowLimits m_shortLimits{ShortWindowLimits()};

private slots:
    void initTestCase() {
        // Runs once before the first test, so the windows built later are laid out with this font.
        installTahomaIfMissing();
        QApplication::setFont(defaultFont());
    }
    // QtTest calls this after each data row, even one that failed. A failed QCOMPARE returns from
    // the test at once, so a reset at the end of the test body would be skipped and the next test
    // would inherit its locale.
    void cleanup() { QLocale::setDefault(pointLocale()); }

    // The expected value is present * reference / measured with the fraction cut off. Where an
    // error text is given, the expected value equals the present one, because a refused
    // computation must leave the coefficient alone.
    void correctedCoefficient_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<int>("present");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<int>("measured");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("error");
        const std::pair<const char*, QLocale> locales[] = {{"comma", commaLocale()},
                                                           {"point", pointLocale()}};
        // These references hold no decimal separator, so the same text has to give the same result
        // in both locales. References with a fraction follow after the loop, one locale at a time.
        for (const auto& entry : locales) {
            const char* name = entry.first;
            const QLocale& locale = entry.second;
            auto row = [&](const char* what) -> QTestData& {
                // The locale is already streamed in here, so each row adds the remaining six
                // columns in the order declared above.
                return QTest::addRow("%s: %s", name, what) << locale;
            };
            // 1000 * 1000 / 900 is 1111.1, shown as 1111.
            row("1000*1000/900") << 1000 << "1000" << 900 << 1 << 1111 << QString();
            // The second click starts from the truncated 1111, not from 1111.1: 1111 * 1000 / 900
            // is 1234.4, shown as 1234.
            row("second click from 1111") << 1000 << "1000" << 900 << 2 << 1234 << QString();
            row("33333.33 truncated") << 100 << "1000" << 3 << 1 << 33333 << QString();
            row("0.67 truncated") << 2 << "1" << 3 << 1 << 0 << QString();
            // The highest value that still fits; together with the refused 70000 it pins the upper
            // end of the range.
            row("65535 fits") << 65535 << "1" << 1 << 1 << 65535 << QString();
            row("division by zero")
                << 1000 << "1000" << 0 << 1 << 1000 << "Floating point division by zero.";
            // Zero over zero is told apart from a nonzero number over zero: it has a message of
            // its own.
            row("0/0") << 1000 << "0" << 0 << 1 << 1000 << "Invalid floating point operation.";
            row("empty reference")
                << 1000 << "" << 900 << 1 << 1000 << "'' is not a valid floating point value.";
            // Never shown cut down to 16 bits (70000 would read 4464).
            row("70000 refused") << 7 << "10000" << 1 << 1 << 7 << outOfRange.arg(70000);
            // Beyond the 64-bit integer that truncation yields.
            row("1e20 reference") << 1000 << "1e20" << 1 << 1 << 1000
                                  << "Invalid floating point operation.";
            // 1000 * -1 / 1 is -1000: the reference itself is a valid number, and it is the result
            // that is refused.
            row("negative refused") << 1000 << "-1" << 1 << 1 << 1000 << outOfRange.arg(-1000);
        }
        // A loaded or pasted reference may carry a fraction, in the locale's writing only.
        QTest::addRow("comma: 1,5")
            << commaLocale() << 1000 << "1,5" << 1 << 1 << 1500 << QString();
        // In the comma locale a point must not be taken as a decimal separator or dropped as a
        // grouping mark, which would turn 1.5 into 15.
        QTest::addRow("comma: 1.5 refused") << commaLocale() << 1000 << "1.5" << 1 << 1 << 1000
                                            << "'1.5' is not a valid floating point value.";
        QTest::addRow("point: 1.5")
            << pointLocale() << 1000 << "1.5" << 1 << 1 << 1500 << QString();
        QTest::addRow("point: 1,5 refused") << pointLocale() << 1000 << "1,5" << 1 << 1 << 1000
                                            << "'1,5' is not a valid floating point value.";
    }
    // Button4 only changes the coefficient shown: nothing is sent and nothing else changes.
    void correctedCoefficient() {
        QFETCH(QLocale, locale);
        QFETCH(int, present);
        QFETCH(QString, reference);
        QFETCH(int, measured);
        QFETCH(int, clicks);
        QFETCH(int, expected);
        QFETCH(QString, error);
        // A changed default reaches only locale objects made afterwards, so it is set before the
        // window and its dialog are built.
        QLocale::setDefault(locale);
        ConnectedWindow w;
        QVERIFY(w.waitConnected());
        QVERIFY(measure(w, uint16_t(measured)));
        QVERIFY(open(w));
        Ui::TformCurrentCalibr& u = ui(w);
        // The inputs are entered once the window is connected and the dialog is open, so that the
        // start-up load of the module's settings does not replace them.
        u.UpDown1->setValue(present);
        u.edCurrentEtalon->setText(reference);
        // Forgets the reports sent while connecting, so that what dialogCommands() finds below can
        // only come from the clicks.
        w.module->clearWrittenReports();
        ModalBoxes boxes;
        for (int i = 0; i < clicks; ++i)
            QTest::mouseClick(u.Button4, Qt::LeftButton);
        // Compares the whole list, so a box too many fails just like a missing or wrong one.
        QCOMPARE(boxes.texts(), error.isEmpty() ? QStringList() : QStringList{error});
        if (!boxes.seen.isEmpty()) {
            QCOMPARE(boxes.seen.front().title, QStringLiteral("Инструмент КОРЛ"));
            QCOMPARE(boxes.seen.front().icon, int(QMessageBox::Critical));
        }
        // The spin box's value and the text in its edit are checked separately, since the operator
        // sees the text while the computation works on the value.
        QCOMPARE(u.UpDown1->value(), expected);
        QCOMPARE(edMainCoef(w)->text(), QString::number(expected));
        QVERIFY(dialogCommands(w).empty());
        QCOMPARE(w.window->SettingsLoaded, uint8_t(1));
        QVERIFY(u.Button4->isEnabled());
        QVERIFY(w.dialog->isVisible());
    }

    // The reloaded text differs from the typed one because the value travels as a single-precision
    // float: the single nearest to 0.001 shows as 0.00100000004749745 at 15 significant digits.
    // That difference also proves that the field was really filled again.
    void writeShuntParameters_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("resistance");
        QTest::addColumn<QString>("reloaded");
        QTest::newRow("comma") << commaLocale() << "0,001"
                               << "0,00100000004749745";
        QTest::newRow("point") << pointLocale() << "0.001"
                               << "0.00100000004749745";
    }
    // Button2 sends 0 as the coefficient whatever is shown, blocks for 500 ms and makes the next
    // status report load the module's values into the dialog again.
    void writeShuntParameters() {
        QFETCH(QLocale, locale);
        QFETCH(QString, resistance);
        QFETCH(QString, reloaded);
        QLocale::setDefault(locale);
        // Replaces the suite's short limits with the default ones until the end of this test.
        // Declared before the window, it is destroyed after it, so the window never sees the
        // limits change.
        const ScopedWindowLimits real{WindowLimits{}};
        ConnectedWindow w;
        TStatusReport s = w.module->status();
        s.CurrentCoef = 4321;
        // Set before waiting for the connection, so that the first settings load already brings
        // 4321.
        w.module->setStatus(s);
        QVERIFY(w.waitConnected());
        QVERIFY(open(w));
        Ui::TformCurrentCalibr& u = ui(w);
        QCOMPARE(u.UpDown1->value(), 4321);
        // 1234 differs both from the 0 that must be sent and from the module's 4321, so neither
        // can be mistaken for the value on screen.
        u.UpDown1->setValue(1234);
        u.edShuntCurrentMax->setText(QStringLiteral("75"));
        u.edShuntResistance->setText(resistance);
        w.module->clearWrittenReports();

        ModalBoxes boxes;
        // Runs inside the exchange's wait: only the clicked button is disabled there.
        bool ranInWait = false, clickedEnabled = true, othersEnabled = false;
        // The click does not return until the handler is done, so this runs during the click only
        // if the handler processes events while it waits. The flags start at the opposite of what
        // is expected; if the lambda ran too late or not at all, the checks below would fail.
        QTimer::singleShot(0, u.Button2, [&] {
            ranInWait = !dialogCommands(w).empty();
            clickedEnabled = u.Button2->isEnabled();
            othersEnabled = u.Button1->isEnabled() && u.Button4->isEnabled();
        });
        TickRecorder ticks;
        QTest::mouseClick(u.Button2, Qt::LeftButton);
        // A pause that kept handling events would let the 5 ms timer tick and leave short gaps.
        // One gap of at least 500 ms shows that the main thread was blocked in one piece.
        QVERIFY2(ticks.longestGap() >= 500, qPrintable(QString::number(ticks.longestGap())));
        // Checked straight after the click, before any event loop runs again; a status report
        // handled in between could already have set it back to 1.
        QCOMPARE(w.window->SettingsLoaded, uint8_t(0));
        QVERIFY(u.Button2->isEnabled());
        QVERIFY(ranInWait);
        QVERIFY(!clickedEnabled);
        QVERIFY(othersEnabled);
        const auto sent = dialogCommands(w);
        QCOMPARE(sent.size(), size_t(1));
        // Little-endian data: two bytes of coefficient, 0; then the single 75.0, 0x42960000, as 00
        // 00 96 42; then the single 0.001, 0x3A83126F, as 6F 12 83 3A. The 1234 on screen appears
        // nowhere.
        QCOMPARE(sent.front(), CommandReport(CmdWriteShunt, {0x00, 0x00, 0x00, 0x00, 0x96, 0x42,
                                                             0x6F, 0x12, 0x83, 0x3A}));
        QVERIFY(boxes.seen.isEmpty());

        // The poll was not stopped in this test, so the next status report arrives by itself and
        // the load replaces 1234 with the module's 4321.
        QTRY_COMPARE(w.window->SettingsLoaded, uint8_t(1));
        QCOMPARE(u.UpDown1->value(), 4321);
        QCOMPARE(u.edShuntCurrentMax->text(), QStringLiteral("75"));
        QCOMPARE(u.edShuntResistance->text(), reloaded);
    }

    void loadThenWriteCoefficient_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("resistance");
        QTest::newRow("comma") << commaLocale() << "0,100000001490116";
        QTest::newRow("point") << pointLocale() << "0.100000001490116";
        // A locale with digits of its own: the coefficient stays in plain decimal digits.
        const QLocale nativeDigits(QLocale::Arabic, QLocale::Egypt);
        // The expected text joins plain digits with this locale's own decimal separator: the
        // separator follows the locale while the digits do not.
        QTest::newRow("native digits") << nativeDigits
                                       << QStringLiteral("0") + nativeDigits.decimalPoint() +
                                              QStringLiteral("100000001490116");
    }
    // A settings load shows the module's coefficient and floats; Button1 sends them back as they
    // stand, the coefficient first.
    void loadThenWriteCoefficient() {
        QFETCH(QLocale, locale);
        QFETCH(QString, resistance);
        QLocale::setDefault(locale);
        ConnectedWindow w;
        QVERIFY(w.waitConnected());
        QVERIFY(open(w));
        TStatusReport s = w.module->status();
        s.CurrentCoef = 1234;
        s.ShuntCurrentMax = 75;
        s.ShuntResistance = 0.1f;
        w.module->setStatus(s);
        // Clearing the flag asks for a fresh load. It comes after setStatus, so that the module
        // already holds the new values when it answers.
        w.window->SettingsLoaded = 0;
        QTRY_COMPARE(w.window->SettingsLoaded, uint8_t(1));
        Ui::TformCurrentCalibr& u = ui(w);
        QCOMPARE(edMainCoef(w)->text(), QStringLiteral("1234"));
        QCOMPARE(u.UpDown1->value(), 1234);
        QCOMPARE(u.edShuntCurrentMax->text(), QStringLiteral("75"));
        QCOMPARE(u.edShuntResistance->text(), resistance);

        w.module->clearWrittenReports();
        ModalBoxes boxes;
        TickRecorder ticks;
        QTest::mouseClick(u.Button1, Qt::LeftButton);
        // The suite's short limits apply here, so the bound is read from the limits in force
        // instead of being written as 500.
        QVERIFY2(ticks.longestGap() >= WindowLimits::current().ShuntWritePause.count(),
                 qPrintable(QString::number(ticks.longestGap())));
        QCOMPARE(w.window->SettingsLoaded, uint8_t(0));
        QVERIFY(u.Button1->isEnabled());
        const auto sent = dialogCommands(w);
        QCOMPARE(sent.size(), size_t(1));
        // 1234 is 0x04D2, sent low byte first as D2 04; 75.0 follows as 00 00 96 42, and 0.1 as
        // the single 0x3DCCCCCD, sent as CD CC CC 3D. The 15 digits shown are enough to read back
        // exactly the single that was loaded.
        QCOMPARE(sent.front(), CommandReport(CmdWriteCoef, {0xD2, 0x04, 0x00, 0x00, 0x96, 0x42,
                                                            0xCD, 0xCC, 0xCC, 0x3D}));
        QVERIFY(boxes.seen.isEmpty());
    }

    // The button column picks Button1 or Button2; both read the same two fields, so the refusals
    // are spread over the two instead of being repeated for each.
    void refusedTextSendsNothing_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("resistance");
        QTest::addColumn<QString>("error");
        QTest::newRow("comma: point refused") << commaLocale() << 2 << "75"
                                              << "0.001"
                                              << "'0.001' is not a valid floating point value.";
        QTest::newRow("point: comma refused") << pointLocale() << 1 << "75"
                                              << "0,001"
                                              << "'0,001' is not a valid floating point value.";
        // The first bad field ends the handler: the second is not read.
        QTest::newRow("empty current first") << commaLocale() << 1 << ""
                                             << "x"
                                             << "'' is not a valid floating point value.";
        QTest::newRow("letters") << pointLocale() << 2 << "75"
                                 << "1 Ом"
                                 << "'1 Ом' is not a valid floating point value.";
        // 1e39 is a valid double but lies beyond the largest single, about 3.4e38. It must be
        // reported as an overflow and not sent as infinity; the next row does the same on the
        // negative side with -3.5e38.
        QTest::newRow("beyond single range") << pointLocale() << 2 << "1e39"
                                             << "0"
                                             << "Floating point overflow.";
        QTest::newRow("comma: beyond single range") << commaLocale() << 1 << "75"
                                                    << "-3,5e38"
                                                    << "Floating point overflow.";
    }
    // A refused text: one box, nothing sent, no clearing, the button enabled; corrected, it sends.
    void refusedTextSendsNothing() {
        QFETCH(QLocale, locale);
        QFETCH(int, button);
        QFETCH(QString, current);
        QFETCH(QString, resistance);
        QFETCH(QString, error);
        QLocale::setDefault(locale);
        ConnectedWindow w;
        QVERIFY(w.waitConnected());
        QVERIFY(open(w));
        Ui::TformCurrentCalibr& u = ui(w);
        QPushButton* clicked = button == 1 ? u.Button1 : u.Button2;
        u.edShuntCurrentMax->setText(current);
        u.edShuntResistance->setText(resistance);
        w.module->clearWrittenReports();
        ModalBoxes boxes;
        QTest::mouseClick(clicked, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{error});
        QVERIFY(clicked->isEnabled());
        QVERIFY(dialogCommands(w).empty());
        // Still 1, so no reload is pending that would overwrite the text the operator has yet to
        // correct.
        QCOMPARE(w.window->SettingsLoaded, uint8_t(1));
        QVERIFY(w.dialog->isVisible());

        u.edShuntResistance->setText(QStringLiteral("1"));
        u.edShuntCurrentMax->setText(QStringLiteral("75"));
        QTest::mouseClick(clicked, Qt::LeftButton);
        // Still the one box from the refused click: the corrected click raised none.
        QCOMPARE(boxes.seen.size(), 1);
        const auto sent = dialogCommands(w);
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(sent.front().at(1), button == 1 ? CmdWriteCoef : CmdWriteShunt);
    }

    void unpluggedWhileOpen_data() {
        QTest::addColumn<int>("button");
        QTest::newRow("Button1") << 1;
        QTest::newRow("Button2") << 2;
    }
    // Without a module the write buttons send nothing, yet pause and clear SettingsLoaded; the
    // readings and LastCurrent stay, and Button4 computes with them.
    void unpluggedWhileOpen() {
        QFETCH(int, button);
        QLocale::setDefault(commaLocale());
        ConnectedWindow w;
        QVERIFY(w.waitConnected());
        QVERIFY(open(w));
        // Measured with the dialog already open, because the reading label follows the module only
        // while the dialog shows.
        QVERIFY(measure(w, 900));
        Ui::TformCurrentCalibr& u = ui(w);
        QCOMPARE(u.lbCurrCurr->text(), QStringLiteral("900 мА"));
        u.UpDown1->setValue(1000);
        u.edCurrentEtalon->setText(QStringLiteral("1000"));
        u.edShuntCurrentMax->setText(QStringLiteral("75"));
        u.edShuntResistance->setText(QStringLiteral("0,001"));
        w.backend.unplug(w.module);
        // The window learns of the removal through its own event handling, so the test waits for
        // the flag before it clicks.
        QTRY_COMPARE(TUSBData.Connected, uint8_t(0));
        QVERIFY(w.dialog->isVisible());
        w.module->clearWrittenReports();
        const auto outReport = TUSBData.OutReport;
        w.window->SettingsLoaded = 1; // so that the clearing shows

        ModalBoxes boxes;
        QPushButton* clicked = button == 1 ? u.Button1 : u.Button2;
        TickRecorder ticks;
        QTest::mouseClick(clicked, Qt::LeftButton);
        QVERIFY2(ticks.longestGap() >= WindowLimits::current().ShuntWritePause.count(),
                 qPrintable(QString::number(ticks.longestGap())));
        QCOMPARE(w.window->SettingsLoaded, uint8_t(0));
        QVERIFY(clicked->isEnabled());
        // Looks at the raw list instead of dialogCommands(): with the module gone, not even a
        // status request may be written.
        QVERIFY(w.written().empty());
        QCOMPARE(TUSBData.OutReport, outReport);

        QTest::mouseClick(u.Button4, Qt::LeftButton);
        // 1000 * 1000 / 900 is 1111, so the 900 measured before the removal was still in use.
        QCOMPARE(u.UpDown1->value(), 1111);
        QCOMPARE(u.lbCurrCurr->text(), QStringLiteral("900 мА"));
        QVERIFY(boxes.seen.isEmpty());
        QVERIFY(w.dialog->isVisible());
    }

    // From 65533 three steps give 65534, 65535 and 65535 again; from 2 they give 1, 0 and 0. The
    // third step is the one that would wrap.
    void arrowsStopAtTheLimits_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("up");
        QTest::addColumn<bool>("mouse");
        QTest::addColumn<int>("expected");
        QTest::newRow("Up key") << 65533 << true << false << 65535;
        QTest::newRow("Down key") << 2 << false << false << 0;
        QTest::newRow("up arrow") << 65533 << true << true << 65535;
        QTest::newRow("down arrow") << 2 << false << true << 0;
    }
    // Three steps from two short of a limit stop at it, without wrapping; the edit shows plain
    // digits even on a locale that groups them.
    void arrowsStopAtTheLimits() {
        QFETCH(int, start);
        QFETCH(bool, up);
        QFETCH(bool, mouse);
        QFETCH(int, expected);
        QLocale::setDefault(commaLocale());
        const auto w = ConnectedWindow::withoutModule();
        QVERIFY(open(*w));
        QSpinBox* spin = ui(*w).UpDown1;
        QLineEdit* edit = edMainCoef(*w);
        // The edit is read-only, so the coefficient cannot be typed over, yet the Up and Down keys
        // sent to it must still step the value.
        QVERIFY(edit && edit->isReadOnly());
        spin->setValue(start);
        for (int i = 0; i < 3; ++i) {
            if (mouse)
                QTest::mouseClick(spin, Qt::LeftButton, {}, arrowCentre(spin, up));
            else
                QTest::keyClick(edit, up ? Qt::Key_Up : Qt::Key_Down);
            // The first step is checked alone: it shows that one key press or click moves by
            // exactly one and that the computed arrow position was hit.
            if (i == 0)
                QCOMPARE(spin->value(), start + (up ? 1 : -1));
        }
        QCOMPARE(spin->value(), expected);
        // QString::number never groups digits, so a text with a separator between 65 and 535 would
        // fail here.
        QCOMPARE(edit->text(), QString::number(expected));
    }

    // The focus matters because a QDialog by default passes Enter to a default button, which can
    // depend on the focused one, and closes on Escape. The list therefore has both edits and
    // buttons.
    void enterAndEscapeDoNothing_data() {
        QTest::addColumn<QString>("focus");
        for (const char* name : {"edShuntCurrentMax", "edShuntResistance", "edMainCoef",
                                 "edCurrentEtalon", "Button1", "Button2", "Button3", "Button4"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    // With valid texts any button that Enter reached would send or compute; none may, and the
    // dialog stays open with its close box.
    void enterAndEscapeDoNothing() {
        QFETCH(QString, focus);
        ConnectedWindow w;
        QVERIFY(w.waitConnected());
        QVERIFY(measure(w, 900));
        QVERIFY(open(w));
        Ui::TformCurrentCalibr& u = ui(w);
        u.UpDown1->setValue(1000);
        u.edCurrentEtalon->setText(QStringLiteral("1000"));
        u.edShuntCurrentMax->setText(QStringLiteral("75"));
        u.edShuntResistance->setText(QStringLiteral("0.5"));
        w.dialog->activateWindow();
        // A widget gets the keyboard focus only in an active window, so this wait has to come
        // before setFocus.
        QVERIFY(QTest::qWaitForWindowActive(w.dialog));
        QWidget* target = findControl<QWidget>(w.dialog, focus);
        QVERIFY(target);
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
        w.module->clearWrittenReports();
        ModalBoxes boxes;
        // Return is the key of the main block and Enter the one of the number pad; Qt reports them
        // as different keys, so both are tried.
        const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
            {Qt::Key_Return, Qt::NoModifier},
            {Qt::Key_Enter, Qt::KeypadModifier},
            {Qt::Key_Escape, Qt::NoModifier}};
        for (const auto& [key, modifiers] : keys) {
            QTest::keyClick(target, key, modifiers);
            // Checked after each key, so that the message names the one that closed the dialog.
            QVERIFY2(w.dialog->isVisible(), qPrintable(QKeySequence(key).toString()));
        }
        QVERIFY(dialogCommands(w).empty());
        // With 900 measured and 1000 as reference, Button4 would have turned this into 1111; the
        // write buttons would have cleared SettingsLoaded, checked next.
        QCOMPARE(u.UpDown1->value(), 1000);
        QCOMPARE(w.window->SettingsLoaded, uint8_t(1));
        QVERIFY(boxes.seen.isEmpty());
        QVERIFY(w.dialog->windowFlags() & Qt::WindowCloseButtonHint);
    }

    // Opened from the main window it is modal; keys and Button3 leave it open while the poll goes
    // on underneath; the close box ends it.
    void opensModallyFromTheMainWindow() {
        ConnectedWindow w;
        QVERIFY(w.waitConnected());
        QVERIFY(!w.dialog->isVisible());
        Ui::TformCurrentCalibr& u = ui(w);
        u.UpDown1->setValue(1000);
        u.edCurrentEtalon->setText(QStringLiteral("1000"));
        // A safety net: if the steps below fail to close the dialog, its modal loop would hold the
        // test for good, so after 10 seconds whatever modal window is left gets closed.
        QTimer fallback;
        fallback.setSingleShot(true);
        connect(&fallback, &QTimer::timeout, closeLeftoverModals);
        fallback.start(10000);

        bool modal = false, openAfterKeys = false, openAfterButton3 = false;
        size_t pollsBefore = 0, pollsAfter = 0;
        // Queued before the click because the click returns only once the dialog has closed; the
        // lambda then runs inside the dialog's modal loop. Results are stored and checked
        // afterwards, since a failing QVERIFY in here would leave just the lambda and skip the
        // close().
        QTimer::singleShot(0, w.dialog, [&] {
            modal = QApplication::activeModalWidget() == w.dialog;
            for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter})
                QTest::keyClick(w.dialog, key);
            openAfterKeys = w.dialog->isVisible();
            w.module->clearWrittenReports();
            QTest::mouseClick(u.Button3, Qt::LeftButton);
            openAfterButton3 = w.dialog->isVisible();
            // The count is taken on both sides of a 600 ms wait; a rise shows that the main
            // window's timer still runs under the modal dialog.
            pollsBefore = w.module->writtenCount();
            QTest::qWait(600);
            pollsAfter = w.module->writtenCount();
            w.dialog->close();
        });
        QTest::mouseClick(w.window->ui()->btnCalibrateCurr, Qt::LeftButton);
        // A single-shot timer that has fired is no longer active, so this proves that close()
        // ended the dialog and not the safety net.
        QVERIFY(fallback.isActive());
        QVERIFY(modal);
        QVERIFY(openAfterKeys);
        QVERIFY(openAfterButton3);
        QVERIFY(dialogCommands(w).empty());
        QVERIFY(pollsAfter > pollsBefore);
        QVERIFY(!w.dialog->isVisible());
        QCOMPARE(u.UpDown1->value(), 1000);
        const Qt::WindowFlags flags = w.dialog->windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    }

    // The readings follow the module only while the dialog shows; hidden, it keeps its last ones.
    void mirrorsReadingsWhileShown() {
        ConnectedWindow w;
        QVERIFY(w.waitConnected());
        Ui::TformCurrentCalibr& u = ui(w);
        TStatusReport s = w.module->status();
        s.Voltage = 5000;
        s.SupplyVoltage = 12000;
        // Has to come before measure(), which copies the module's status and so carries these
        // voltages into the injected reports.
        w.module->setStatus(s);
        QVERIFY(measure(w, 321));
        // measure() has returned, so the window has taken 321, yet the hidden dialog still shows
        // its start values.
        QCOMPARE(u.lbCurrCurr->text(), QStringLiteral("0 мА"));
        QCOMPARE(u.lbCurVolt->text(), QStringLiteral("0 мВ"));

        QVERIFY(open(w));
        QVERIFY(measure(w, 654));
        QCOMPARE(u.lbCurrCurr->text(), QStringLiteral("654 мА"));
        // The two voltages differ on purpose: 12000 shows that the label follows SupplyVoltage and
        // not Voltage, which is 5000.
        QCOMPARE(u.lbCurVolt->text(), QStringLiteral("12000 мВ"));

        w.dialog->hide();
        QVERIFY(measure(w, 987));
        QCOMPARE(u.lbCurrCurr->text(), QStringLiteral("654 мА"));
    }

    // The clamped rows put the main window so far left or up that a centred dialog would start
    // outside the screen; it has to be pushed right or down to the edge, while the other axis
    // stays centred.
    void placement_data() {
        QTest::addColumn<QPoint>("mainAt");
        QTest::addColumn<bool>("clampX");
        QTest::addColumn<bool>("clampY");
        QTest::newRow("centred") << QPoint(150, 80) << false << false;
        QTest::newRow("moved right") << QPoint(-700, 80) << true << false;
        QTest::newRow("moved down") << QPoint(150, -600) << false << true;
    }
    // Hidden with its start values until shown; first shown centred over the main window with its
    // top left corner kept inside the work area, later where the operator left it.
    void placement() {
        QFETCH(QPoint, mainAt);
        QFETCH(bool, clampX);
        QFETCH(bool, clampY);
        const auto w = ConnectedWindow::withoutModule();
        Ui::TformCurrentCalibr& u = ui(*w);
        QVERIFY(!w->dialog->isVisible());
        QCOMPARE(u.UpDown1->value(), 0);
        QCOMPARE(edMainCoef(*w)->text(), QStringLiteral("0"));
        for (QPushButton* b : {u.Button1, u.Button2, u.Button3, u.Button4})
            QVERIFY(b->isEnabled());

        // Moved before the dialog is shown, since its place is worked out from the main window at
        // the first showing.
        w->window->move(mainAt);
        QVERIFY(open(*w));
        const QRect area = w->window->screen()->availableGeometry();
        const QRect dialog = w->dialog->frameGeometry();
        // Frames are compared, title bars included. One pixel of difference is allowed because
        // halving an odd size rounds.
        const QPoint offCentre = dialog.center() - w->window->frameGeometry().center();
        if (clampX)
            QCOMPARE(dialog.left(), area.left());
        else
            QVERIFY2(std::abs(offCentre.x()) <= 1, qPrintable(QString::number(offCentre.x())));
        if (clampY)
            QCOMPARE(dialog.top(), area.top());
        else
            QVERIFY2(std::abs(offCentre.y()) <= 1, qPrintable(QString::number(offCentre.y())));

        w->dialog->move(40, 30);
        w->dialog->hide();
        // The main window moves as well, so a dialog that centred itself again would not end up at
        // 40, 30.
        w->window->move(mainAt + QPoint(60, 60));
        QVERIFY(open(*w));
        QCOMPARE(w->dialog->pos(), QPoint(40, 30));
    }
};

// Provides a main() with a QApplication, which widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestCalibration)
#include "tst_calibration.moc"
