// The main window without a module: its disconnected appearance, the reset with its events, the
// debug switch, the error box and the about box.
#include "Appearance.h"
#include "Application.h"
#include "Colors.h"
#include "Controls.h"
#include "DebugSwitch.h"
#include "frmMain.h"
#include "ModalBoxes.h"
#include "NoDevicesBackend.h"
#include "ProgramWindows.h"
#include "Shape.h"
#include "Switch.h"
#include "ui_frmMain.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

// All tests share one main window, built in initTestCase(). Qt Test runs the slots in the order
// they are declared, so the check of the initial appearance has to stay ahead of the tests that
// change controls.
class TestMainWindow : public QObject {
    Q_OBJECT
    NoDevicesBackend m_backend;
    // Declared after the backend it is built with, so it is destroyed first and the backend
    // outlives the windows.
    std::unique_ptr<ProgramWindows> m_windows;
    // Points into m_windows, which owns the window; never delete it here.
    TformMain* m_window = nullptr;

    // Names are matched at run time, so the compiler does not notice a renamed control. Keep the
    // spelling of the strings, odd as some are.
    template <class T> T* control(const char* name) {
        return findControl<T>(m_window, QString::fromLatin1(name));
    }

private slots:
    void initTestCase() {
        installTahomaIfMissing();
        m_windows = std::make_unique<ProgramWindows>(m_backend);
        m_window = &m_windows->main();
        m_window->show();
        // If this fails, Qt Test skips the remaining tests, so they can count on a shown window.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void disconnectedAppearanceAfterShow() {
        // The name is passed as the failure message, since the line alone would not tell which
        // control of the loop failed.
        for (const char* name :
             {"gbExitSleep", "gbInsleep", "gbModBUS", "dbVoltTest", "gbPortIndicator",
              "gbTimesIntervals", "gbCurrent", "sw24volt", "swRelay", "swLED"})
            QVERIFY2(!control<QWidget>(name)->isEnabled(), name);
        for (const char* name :
             {"sh24V", "shHOLD", "shLED", "shON", "shRELAY", "shUSB", "DevConIndicator"})
            QCOMPARE(control<Shape>(name)->brushColor(), clIndicatorOff);
        for (const char* name : {"lbManufacturer", "lbDeviceName", "lbSerialNumber"})
            QCOMPARE(control<QLabel>(name)->text(), QStringLiteral("- : - : - : -"));
        QCOMPARE(control<QLineEdit>("edVoltPorog")->text(), QStringLiteral("0"));
        QCOMPARE(control<QLineEdit>("edMODBUDAddres")->text(), QStringLiteral("0"));
        QCOMPARE(control<QComboBox>("cbMODBUSSpeed")->currentText(), QStringLiteral("9600"));
        QCOMPARE(control<QLineEdit>("edRunTime")->text(), QStringLiteral("000:00:00"));
        QCOMPARE(control<QLineEdit>("edSleepTime")->text(), QStringLiteral("000:00:00"));
        QVERIFY(control<QRadioButton>("rbInsleepModBus")->isChecked());
        for (const char* name :
             {"cbFromSleepRelay", "cbFromSleep24V", "cbFromSleepRS232", "cbFromSleepLED"})
            QVERIFY2(!control<QCheckBox>(name)->isChecked(), name);
        QCOMPARE(m_window->windowTitle(), QStringLiteral("КОРЛ конфигуратор (для ВАРД)"));
        QCOMPARE(m_window->size(), QSize(647, 519));
        // With no module connected, the timer must not be running.
        QVERIFY(!m_window->tmUpdater->isActive());

        // A fixed dialog-style frame with only the close button, centred on first show.
        QCOMPARE(m_window->minimumSize(), m_window->maximumSize());
        const Qt::WindowFlags flags = m_window->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        // Measured on the frame, title bar included, against the screen area left free by panels.
        // Halving odd sizes rounds, so a total of two pixels is allowed: an offset of 1,1 passes,
        // 2,1 does not.
        const QPoint offCentre =
            m_window->frameGeometry().center() - m_window->screen()->availableGeometry().center();
        QVERIFY2(offCentre.manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));
    }

    // The reset changes the controls in its order and each change raises the control's event
    // once; nothing is sent because SettingsLoaded is clear.
    void resetRaisesEventsInOrder() {
        Ui::TformMain& u = *m_window->ui();
        // Moves the controls away from their reset values, so that the reset has something to
        // change. The 24 V switch is left off on purpose: its signal must not appear in the list.
        u.swRelay->setStateOn(true);
        u.swLED->setStateOn(true);
        u.cbFromSleepRS232->setChecked(true);
        u.cbFromSleepLED->setChecked(true);
        u.rbInsleepTimer->setChecked(true);
        u.edMODBUDAddres->setText(QStringLiteral("17"));

        QStringList order;
        // Makes a handler that appends its own name to order. The list is held by reference, so
        // the handlers must not outlive this function.
        auto record = [&order](const QString& what) { return [&order, what] { order << what; }; };
        QList<QMetaObject::Connection> links{
            connect(u.cbFromSleepRS232, &QCheckBox::toggled, this, record("RS232")),
            connect(u.cbFromSleepLED, &QCheckBox::toggled, this, record("LED box")),
            connect(u.rbInsleepModBus, &QRadioButton::toggled, this, record("ModBus radio")),
            connect(u.rbInsleepTimer, &QRadioButton::toggled, this, record("Timer radio")),
            connect(u.swRelay, &Switch::switchedOff, this, record("relay off")),
            connect(u.swLED, &Switch::switchedOff, this, record("lamp off")),
            connect(u.sw24volt, &Switch::switchedOff, this, record("24V off")),
        };
        // Catches a reset that would switch the relay on for a moment on its way to off.
        QSignalSpy relayOn(u.swRelay, &Switch::switchedOn);

        // Called only after the handlers are connected and the controls are set, so the list holds
        // signals of the reset alone.
        m_window->ResetControls();
        // The window lives on after this test while order does not; a link left in place would
        // write to a destroyed list on the next change.
        for (const auto& link : links)
            disconnect(link);

        // The deselected radio button changes state too, but only the selected one's event runs
        // a handler (it is wired to becoming selected).
        QCOMPARE(order, (QStringList{"RS232", "LED box", "Timer radio", "ModBus radio", "relay off",
                                     "lamp off"}));
        QCOMPARE(relayOn.count(), 0);
        QCOMPARE(u.edMODBUDAddres->text(), QStringLiteral("0"));
        QCOMPARE(m_window->SettingsLoaded, uint8_t(0));
    }

    void debugSwitch_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("on");
        QTest::newRow("none") << QStringList{} << false;
        // The rows set the rule: both words, in this order, each as a separate argument, in upper
        // or lower case. Anything after them is ignored.
        QTest::newRow("first word only") << QStringList{"-DORUDO"} << false;
        QTest::newRow("both") << QStringList{"-DORUDO", "-UKFBC"} << true;
        QTest::newRow("lower and mixed case") << QStringList{"-dorudo", "-uKfBc"} << true;
        QTest::newRow("swapped") << QStringList{"-UKFBC", "-DORUDO"} << false;
        QTest::newRow("third ignored") << QStringList{"-DORUDO", "-UKFBC", "x"} << true;
        // Arguments are compared whole and not trimmed, so one extra space is enough to fail.
        QTest::newRow("trailing space") << QStringList{"-DORUDO ", "-UKFBC"} << false;
        QTest::newRow("both in one argument") << QStringList{"-DORUDO -UKFBC"} << false;
    }
    void debugSwitch() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, on);
        // The program's own name comes first in an argument list, so it is added here and the rows
        // hold only what a user would type.
        arguments.prepend(QStringLiteral("korl-configurator"));
        QCOMPARE(DebugSwitchRequested(arguments), on);
    }

    void errorBoxShowsTitleIconAndFullStop() {
        // Must exist before the first box opens, since it collects the boxes in seen.
        ModalBoxes boxes;
        Application::ShowErrorBox(QStringLiteral("'abc' is not a valid integer value"));
        Application::ShowErrorBox(QString());
        QCOMPARE(boxes.seen.size(), 2);
        QCOMPARE(boxes.seen[0].title, QStringLiteral("Инструмент КОРЛ"));
        QCOMPARE(boxes.seen[0].icon, int(QMessageBox::Critical));
        QCOMPARE(boxes.seen[0].text, QStringLiteral("'abc' is not a valid integer value."));
        // The full stop is added only to a message that has text; an empty one stays empty.
        QCOMPARE(boxes.seen[1].text, QString());
    }

    void aboutBox() {
        ModalBoxes boxes;
        QTest::mouseClick(control<QWidget>("Image1"), Qt::LeftButton);
        // The box may open after the click has returned, so the test waits for it.
        QTRY_COMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].title, QStringLiteral("Инструмент КОРЛ"));
        // The space and the four line breaks at the end are part of the expected text.
        QCOMPARE(boxes.seen[0].text,
                 QStringLiteral(
                     "Программа настройки модуля периодического включения нагрузки \n\n\n\n"));
    }
};

// Supplies main() with a QApplication. The moc file is included below because a class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
