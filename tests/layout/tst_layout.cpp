// The two windows as built from their forms: every control where it belongs, in its font,
// with room for its text, and in the right tab order.

#include "Appearance.h"
#include "Pictures.h"
#include "ui_frmCurrentCalibr.h"
#include "ui_frmMain.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest>

#include <memory>

namespace {

// The two keys select a window in form() and open most row tags, as in "main swRelay". Neither may
// contain a space, because the tests take everything after the first space of a tag as the
// control's name.
const QString MainForm = QStringLiteral("main");
const QString CalibrForm = QStringLiteral("calibr");

} // namespace

// Both windows are built once in initTestCase() and then only read, so the results do not depend
// on which functions are run. QtTest calls the private slots in the order declared and pairs each
// X_data() with X(). The data functions put the control's name into the row tag, and the test
// functions take it back out and look the control up with control(). These shared windows are
// never shown; the one test that needs real key presses builds a window of its own.
class TestLayout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void windows();
    void pictures();

    void controls_data();
    void controls();

    void fonts_data();
    void fonts();

    void textFits_data();
    void textFits();

    void mainInitialState();
    void calibrButtons();

    void focusChain_data();
    void focusChain();
    void tabKeyVisitsSelectedRadioButtonOnly();

    void russianQtTexts();

private:
    // Picks a shared window by key. Any key other than MainForm gives the calibration dialog, so a
    // misspelt key shows up only later, as a control that is not found or does not match.
    QWidget* form(const QString& which) const;
    // Searches the whole tree below the window, so controls inside group boxes are found too. The
    // result is null when there is no such name, and callers check for that. The window key is
    // needed because names such as Image1, Label2 and lbCurrCurr exist in both forms.
    QWidget* control(const QString& which, const QString& name) const;

    // The windows own all their controls. The two Ui structures below hold plain pointers into
    // them, which are valid only once setupUi() has run in initTestCase().
    std::unique_ptr<QWidget> m_main;
    std::unique_ptr<QDialog> m_calibr;
    Ui::TformMain m_mainUi;
    Ui::TformCurrentCalibr m_calibrUi;
};

// QtTest runs this before any other slot and runs no tests if it fails. The font has to come
// first: without Tahoma, Qt would silently substitute another family and the measured widths would
// mean nothing.
void TestLayout::initTestCase() {
    QVERIFY2(installTahomaIfMissing(), "Tahoma is neither installed nor found in Wine's fonts");

    m_main = std::make_unique<QWidget>();
    m_mainUi.setupUi(m_main.get());
    // Called after setupUi(), when the controls and the fonts set in the form exist. The later
    // checks depend on it, since QFont::pixelSize() gives -1 for a font whose size is set in
    // points.
    usePixelFontSizes(m_main.get());
    m_calibr = std::make_unique<QDialog>();
    m_calibrUi.setupUi(m_calibr.get());
    usePixelFontSizes(m_calibr.get());
    for (QWidget* top :
         {static_cast<QWidget*>(m_main.get()), static_cast<QWidget*>(m_calibr.get())}) {
        // A widget is normally polished by the style just before it is first shown. These windows
        // are never shown, so it is forced here, for the window and all its descendants, before
        // fonts, palettes and size hints are read.
        top->ensurePolished();
        for (QWidget* child : top->findChildren<QWidget*>())
            child->ensurePolished();
    }
}

QWidget* TestLayout::form(const QString& which) const {
    return which == MainForm ? m_main.get() : static_cast<QWidget*>(m_calibr.get());
}

QWidget* TestLayout::control(const QString& which, const QString& name) const {
    return form(which)->findChild<QWidget*>(name);
}

void TestLayout::windows() {
    // Equal minimum, maximum and current sizes together mean that the window cannot be resized.
    QCOMPARE(m_main->size(), QSize(647, 519));
    QCOMPARE(m_main->minimumSize(), QSize(647, 519));
    QCOMPARE(m_main->maximumSize(), QSize(647, 519));
    QCOMPARE(m_main->windowTitle(), QStringLiteral("КОРЛ конфигуратор (для ВАРД)"));
    QVERIFY(!m_main->windowIcon().isNull());
    // A second check is needed because an icon that refers to an unreadable file is still not
    // null; only asking for a pixmap shows whether a picture can be loaded.
    QVERIFY(!m_main->windowIcon().pixmap(32).isNull());

    QCOMPARE(m_calibr->size(), QSize(273, 385));
    QCOMPARE(m_calibr->minimumSize(), QSize(273, 385));
    QCOMPARE(m_calibr->maximumSize(), QSize(273, 385));
    QCOMPARE(m_calibr->windowTitle(), QStringLiteral("Настройка и калибровка измерения тока"));
    QCOMPARE(m_calibr->palette().color(QPalette::Window), QColor(Qt::white));

    for (QWidget* top :
         {static_cast<QWidget*>(m_main.get()), static_cast<QWidget*>(m_calibr.get())}) {
        // font() tells what was asked for, QFontInfo what the system actually matched. The family
        // is therefore checked through QFontInfo, where a substituted font would show.
        QCOMPARE(top->font().pixelSize(), 11);
        QCOMPARE(QFontInfo(top->font()).family(), QStringLiteral("Tahoma"));
    }
}

void TestLayout::pictures() {
    // qobject_cast gives null both for a missing control and for one of another class, so the
    // single QVERIFY below covers both cases.
    const auto* logo = qobject_cast<QLabel*>(control(MainForm, QStringLiteral("Image1")));
    QVERIFY(logo);
    QCOMPARE(logo->pixmap().size(), QSize(70, 70));
    // The picture is 70 px square and its label 75 px, so the alignment decides where the 5 spare
    // pixels go in each direction.
    QCOMPARE(logo->alignment(), Qt::AlignCenter);
    QCOMPARE(logo->cursor().shape(), Qt::PointingHandCursor);

    const auto* formula = qobject_cast<QLabel*>(control(CalibrForm, QStringLiteral("Image1")));
    QVERIFY(formula);
    QCOMPARE(formula->pixmap().size(), QSize(198, 66));

    const QIcon icon = Pictures::programIcon();
    const QList<QSize> sizes = icon.availableSizes();
    // The icon must hold a picture of each of these sizes. Asking for a pixmap would not prove
    // that, because QIcon scales a larger picture down when the exact size is absent.
    for (int size : {16, 32, 48, 256})
        QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
    // A picture that cannot be loaded gives a null QPixmap of size 0 x 0, so comparing the size
    // also proves that the loading worked.
    QCOMPARE(QPixmap(Pictures::logo()).size(), QSize(70, 70));
    QCOMPARE(QPixmap(Pictures::formula()).size(), QSize(198, 66));
}

void TestLayout::controls_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry");
    // The name goes into the row tag, the kind is a class name for QObject::inherits(), and the
    // geometry is x, y, width, height.
    struct Row {
        const char* name;
        const char* kind;
        QRect geometry;
    };
    // Positions are relative to the parent: the window or the enclosing group box.
    const Row mainRows[] = {
        {"Shape1", "Shape", {0, 0, 647, 77}},
        {"Image1", "PictureLabel", {1, 1, 75, 75}},
        {"DevConIndicator", "Shape", {412, 4, 225, 68}},
        {"lbManufacturer", "QLabel", {428, 12, 193, 13}},
        {"lbDeviceName", "QLabel", {428, 31, 193, 13}},
        {"lbSerialNumber", "QLabel", {428, 50, 193, 13}},
        {"swRelay", "Switch", {453, 89, 73, 25}},
        {"Label1", "QLabel", {532, 91, 41, 19}},
        {"sw24volt", "Switch", {453, 136, 73, 25}},
        {"Label2", "QLabel", {532, 139, 72, 19}},
        {"swLED", "Switch", {453, 184, 73, 25}},
        {"Label3", "QLabel", {532, 185, 94, 19}},
        {"gbModBUS", "QGroupBox", {8, 83, 225, 126}},
        {"Label6", "QLabel", {19, 24, 85, 13}},
        {"cbMODBUSSpeed", "QComboBox", {19, 43, 98, 21}},
        {"Label8", "QLabel", {19, 70, 78, 13}},
        {"edMODBUDAddres", "DigitEdit", {19, 89, 98, 21}},
        {"btnApplyModBus", "QPushButton", {136, 43, 75, 67}},
        {"gbTimesIntervals", "QGroupBox", {239, 83, 208, 126}},
        {"Label4", "QLabel", {16, 24, 115, 13}},
        {"edRunTime", "MaskedTimeEdit", {16, 43, 85, 21}},
        // Sizes itself to its text: 54 px with Windows' Tahoma, 55 with FreeType's hinting.
        {"Label5", "QLabel", {16, 70, 55, 13}},
        {"edSleepTime", "MaskedTimeEdit", {16, 89, 85, 21}},
        {"btnApplySleep", "QPushButton", {119, 43, 75, 67}},
        {"gbInsleep", "QGroupBox", {8, 215, 332, 58}},
        {"rbInsleepModBus", "QRadioButton", {19, 24, 206, 17}},
        // 3 px wider than its text and a Windows indicator need: Qt's indicator and its spacing
        // take more room.
        {"rbInsleepTimer", "QRadioButton", {231, 24, 85, 17}},
        {"dbVoltTest", "QGroupBox", {346, 215, 291, 58}},
        {"Label15", "QLabel", {16, 16, 100, 13}},
        {"lbCurrVolt", "QLabel", {16, 35, 100, 13}},
        {"edVoltPorog", "DigitEdit", {137, 24, 57, 21}},
        {"btnApplyVolt", "QPushButton", {200, 24, 74, 21}},
        {"gbExitSleep", "QGroupBox", {8, 279, 629, 58}},
        {"cbFromSleepRelay", "QCheckBox", {19, 24, 150, 17}},
        {"cbFromSleep24V", "QCheckBox", {175, 24, 138, 17}},
        {"cbFromSleepRS232", "QCheckBox", {319, 24, 116, 17}},
        {"cbFromSleepLED", "QCheckBox", {488, 24, 125, 17}},
        {"gbCurrent", "QGroupBox", {8, 343, 629, 58}},
        {"lbCurrCurr", "QLabel", {19, 24, 110, 19}},
        {"lbCurrVoltShunt", "QLabel", {135, 24, 110, 19}},
        {"btnCalibrateCurr", "QPushButton", {537, 18, 75, 25}},
        {"gbPortIndicator", "QGroupBox", {8, 407, 629, 105}},
        {"shLED", "Shape", {19, 24, 65, 65}},
        {"shON", "Shape", {124, 24, 65, 65}},
        {"shHOLD", "Shape", {230, 24, 65, 65}},
        {"shUSB", "Shape", {336, 24, 65, 65}},
        {"shRELAY", "Shape", {442, 24, 65, 65}},
        {"sh24V", "Shape", {548, 24, 65, 65}},
        {"Label7", "QLabel", {19, 51, 65, 13}},
        {"Label10", "QLabel", {124, 43, 65, 13}},
        {"lbCounter", "QLabel", {124, 62, 65, 13}},
        {"Label11", "QLabel", {230, 51, 65, 13}},
        {"Label12", "QLabel", {336, 51, 65, 13}},
        {"Label13", "QLabel", {442, 51, 65, 13}},
        {"Label14", "QLabel", {548, 51, 65, 13}},
    };
    const Row calibrRows[] = {
        {"lbCurrCurr", "QLabel", {24, 16, 97, 23}},
        {"lbCurVolt", "QLabel", {160, 16, 96, 23}},
        {"Bevel1", "QFrame", {8, 56, 257, 9}},
        {"Image1", "QLabel", {37, 282, 198, 66}},
        {"edShuntCurrentMax", "DigitEdit", {8, 112, 121, 21}},
        {"edShuntResistance", "QLineEdit", {144, 112, 121, 21}},
        // edMainCoef (105 wide) and its arrows (16 wide) are one spin box.
        {"UpDown1", "UpDownEdit", {8, 224, 121, 21}},
        {"edCurrentEtalon", "DigitEdit", {144, 224, 121, 21}},
        {"Button1", "QPushButton", {8, 354, 176, 25}},
        {"Button2", "QPushButton", {8, 139, 257, 25}},
        {"Button3", "QPushButton", {190, 354, 75, 25}},
        {"Button4", "QPushButton", {8, 251, 257, 25}},
        // Caption labels sit 3 px above their edits.
        {"lbShuntCurrentMaxCaption", "QLabel", {8, 96, 121, 13}},
        {"lbShuntResistanceCaption", "QLabel", {144, 96, 121, 13}},
        {"lbMainCoefCaption", "QLabel", {8, 208, 121, 13}},
        {"lbCurrentEtalonCaption", "QLabel", {144, 208, 121, 13}},
    };
    // The tag is more than a title: controls() reads the control's name from it. For swRelay it
    // becomes "main swRelay", so a changed tag format must be matched there.
    for (const Row& row : mainRows)
        QTest::addRow("main %s", row.name) << MainForm << row.kind << row.geometry;
    for (const Row& row : calibrRows)
        QTest::addRow("calibr %s", row.name) << CalibrForm << row.kind << row.geometry;
    // Headings that size themselves to their text: only the place is fixed.
    QTest::addRow("calibr Label2") << CalibrForm << "QLabel" << QRect(8, 71, -1, -1);
    QTest::addRow("calibr Label3") << CalibrForm << "QLabel" << QRect(8, 184, -1, -1);
}

void TestLayout::controls() {
    QFETCH(QString, form);
    QFETCH(QString, kind);
    QFETCH(QRect, geometry);
    // Takes everything after the first space: "calibr Label2" gives "Label2".
    const QString name = QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(' '), 1);
    const QWidget* widget = control(form, name);
    QVERIFY2(widget, qPrintable(name));
    // inherits() also accepts subclasses, so a row may name a base class. On a mismatch the
    // message shows the control's real class.
    QVERIFY2(widget->inherits(kind.toLatin1()), widget->metaObject()->className());
    // A negative width marks a control whose size is not fixed. For QRect(8, 71, -1, -1) only the
    // position (8, 71) is compared, while any other row must match in all four numbers.
    if (geometry.width() < 0)
        QCOMPARE(widget->pos(), geometry.topLeft());
    else
        QCOMPARE(widget->geometry(), geometry);
}

void TestLayout::fonts_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QColor>("textColour");
    // Taken from the running application instead of being written as a constant, so the rows
    // marked normal hold under any colour theme as long as the control has no colour of its own.
    const QColor normal = QApplication::palette().color(QPalette::WindowText);
    const QColor blue(0, 0, 255);
    struct Row {
        const char* form;
        const char* name;
        int pixelSize;
        bool bold;
        QColor colour;
    };
    // The form is spelled out here and passed on to form(), so it must equal MainForm or
    // CalibrForm exactly.
    const Row rows[] = {
        {"main", "Label1", 16, true, normal},
        {"main", "Label2", 16, true, normal},
        {"main", "Label3", 16, true, normal},
        {"main", "Label15", 11, true, normal},
        {"main", "lbCurrVolt", 11, true, normal},
        {"main", "lbCurrCurr", 16, true, blue},
        {"main", "lbCurrVoltShunt", 16, true, blue},
        {"main", "Label6", 11, false, normal},
        {"main", "lbCounter", 11, false, normal},
        {"main", "edRunTime", 11, false, normal},
        {"main", "btnApplyVolt", 11, false, normal},
        {"main", "lbVersion", 11, false, normal},
        {"calibr", "lbCurrCurr", 19, true, normal},
        {"calibr", "lbCurVolt", 19, true, normal},
        {"calibr", "lbMainCoefCaption", 11, true, normal},
        {"calibr", "UpDown1", 11, true, normal},
        {"calibr", "edShuntResistance", 11, false, normal},
        {"calibr", "Button4", 11, false, normal},
    };
    for (const Row& row : rows)
        QTest::addRow("%s %s", row.form, row.name)
            << QString::fromLatin1(row.form) << row.pixelSize << row.bold << row.colour;
}

void TestLayout::fonts() {
    QFETCH(QString, form);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);
    QFETCH(QColor, textColour);
    const QString name = QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(' '), 1);
    const QWidget* widget = control(form, name);
    QVERIFY(widget);
    // Describes the font really used for drawing, after matching, so a missing bold face or a
    // substituted family makes the row fail.
    const QFontInfo info(widget->font());
    QCOMPARE(info.family(), QStringLiteral("Tahoma"));
    QCOMPARE(info.pixelSize(), pixelSize);
    QCOMPARE(info.bold(), bold);
    // The Active group is named explicitly because the shared windows are never shown or
    // activated, and the colour would otherwise be that of whatever state they happen to be in.
    QCOMPARE(widget->palette().color(QPalette::Active, QPalette::WindowText), textColour);
}

// Rows come from the built windows, not from a list, so a control added to a form is covered
// without a change here. This relies on initTestCase() having run before the data functions.
void TestLayout::textFits_data() {
    QTest::addColumn<QString>("form");
    for (const auto& [which, top] :
         {std::pair{MainForm, static_cast<QWidget*>(m_main.get())},
          std::pair{CalibrForm, static_cast<QWidget*>(m_calibr.get())}}) {
        for (const QWidget* widget : top->findChildren<QWidget*>()) {
            const auto* label = qobject_cast<const QLabel*>(widget);
            // Labels without text, such as those that show a picture, have nothing to measure.
            // Word-wrapped ones are left out because the length of the text on one line says
            // nothing about whether it fits.
            const bool textLabel = label && !label->text().isEmpty() && !label->wordWrap();
            const bool button = qobject_cast<const QAbstractButton*>(widget) != nullptr;
            // Names that begin with "qt_" belong to child widgets Qt creates inside its own
            // controls, such as the editor of a spin box.
            if ((textLabel || button) && !widget->objectName().startsWith(QLatin1String("qt_")))
                QTest::addRow("%s %s", qPrintable(which), qPrintable(widget->objectName()))
                    << which;
        }
    }
}

// Every text is drawn whole at the control's own size: labels by their text's advance,
// buttons, check boxes and radio buttons by what the style asks for around the text.
void TestLayout::textFits() {
    QFETCH(QString, form);
    const QString name = QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(' '), 1);
    QWidget* widget = control(form, name);
    QVERIFY(widget);
    // Uses the control's own font, so bold and larger texts are measured at their true width.
    const QFontMetrics metrics(widget->font());
    if (const auto* label = qobject_cast<QLabel*>(widget)) {
        // An exact fit passes: a text of 55 px in a label 55 px wide is accepted, one of 56 px is
        // not.
        const int advance = metrics.horizontalAdvance(label->text());
        QVERIFY2(
            advance <= label->width(),
            qPrintable(QStringLiteral("%1 px of text in %2 px").arg(advance).arg(label->width())));
        return;
    }
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        // The style's own minimum button width is no matter of the text: ask for the
        // contents plus the button's margins and frame only.
        QStyleOptionButton option;
        // initFrom() fills in the widget's state, rectangle, font metrics and palette, which the
        // style may consult, but not the text.
        option.initFrom(button);
        option.text = button->text();
        // Margin and frame count twice, for left and right. If the style gave a margin of 6 and a
        // frame of 2, a button 75 px wide would have 75 - 12 - 4 = 59 px for its text.
        const int needed =
            metrics.horizontalAdvance(button->text()) +
            2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button) +
            2 * button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
        QVERIFY2(
            needed <= button->width(),
            qPrintable(QStringLiteral("%1 px needed in %2 px").arg(needed).arg(button->width())));
        QVERIFY(metrics.height() <= button->height());
        return;
    }
    // Check boxes and radio buttons get here. Their size hint already includes the indicator and
    // the gap before the text, which the font metrics alone would leave out.
    const int hint = widget->sizeHint().width();
    QVERIFY2(hint <= widget->width(),
             qPrintable(QStringLiteral("%1 px needed in %2 px").arg(hint).arg(widget->width())));
}

void TestLayout::mainInitialState() {
    const Ui::TformMain& ui = m_mainUi;
    // The count is checked separately because the loop below compares only the expected entries
    // and would not notice an additional one.
    QCOMPARE(ui.cbMODBUSSpeed->count(), 6);
    const QStringList speeds = {"4800", "9600", "19200", "38400", "57600", "115200"};
    for (int i = 0; i < speeds.size(); ++i)
        QCOMPARE(ui.cbMODBUSSpeed->itemText(i), speeds.at(i));
    QVERIFY(ui.cbMODBUSSpeed->isEditable());
    // The box is editable, so a speed can be typed in; NoInsert keeps what is typed from being
    // added to the list.
    QCOMPARE(ui.cbMODBUSSpeed->insertPolicy(), QComboBox::NoInsert);
    QCOMPARE(ui.cbMODBUSSpeed->currentIndex(), 1);
    QCOMPARE(ui.cbMODBUSSpeed->currentText(), QStringLiteral("9600"));
    QCOMPARE(ui.edMODBUDAddres->text(), QStringLiteral("0"));
    QCOMPARE(ui.edVoltPorog->text(), QStringLiteral("0"));
    QCOMPARE(ui.edRunTime->maxLength(), 9);
    QCOMPARE(ui.edSleepTime->maxLength(), 9);
    QVERIFY(ui.rbInsleepModBus->isChecked());
    QVERIFY(!ui.rbInsleepTimer->isChecked());
    for (QCheckBox* box :
         {ui.cbFromSleepRelay, ui.cbFromSleep24V, ui.cbFromSleepRS232, ui.cbFromSleepLED})
        QVERIFY(!box->isChecked());
    for (Switch* sw : {ui.swRelay, ui.sw24volt, ui.swLED}) {
        QVERIFY(!sw->StateOn());
        QCOMPARE(sw->toolTip(), QStringLiteral("Кликните для изменения состояния"));
    }

    // One colour for all six lamps and for the connection indicator: the look of the window before
    // anything has changed it.
    const QColor off(255, 187, 187);
    for (Shape* lamp : {ui.shLED, ui.shON, ui.shHOLD, ui.shUSB, ui.shRELAY, ui.sh24V}) {
        QCOMPARE(lamp->kind(), Shape::Kind::Ellipse);
        QCOMPARE(lamp->brushColor(), off);
        QCOMPARE(lamp->penColor(), QColor(Qt::black));
    }
    QCOMPARE(ui.DevConIndicator->kind(), Shape::Kind::RoundRect);
    QCOMPARE(ui.DevConIndicator->brushColor(), off);
    QCOMPARE(ui.Shape1->kind(), Shape::Kind::Rectangle);
    QCOMPARE(ui.Shape1->brushColor(), QColor(Qt::white));
    QCOMPARE(ui.Shape1->penColor(), QColor(Qt::black));

    // Labels over a shape are drawn above it.
    const QList<QPair<QWidget*, QWidget*>> overlays = {{ui.lbManufacturer, ui.DevConIndicator},
                                                       {ui.lbDeviceName, ui.DevConIndicator},
                                                       {ui.lbSerialNumber, ui.DevConIndicator},
                                                       {ui.Label7, ui.shLED},
                                                       {ui.Label10, ui.shON},
                                                       {ui.lbCounter, ui.shON},
                                                       {ui.Label11, ui.shHOLD},
                                                       {ui.Label12, ui.shUSB},
                                                       {ui.Label13, ui.shRELAY},
                                                       {ui.Label14, ui.sh24V},
                                                       {ui.Image1, ui.Shape1},
                                                       {ui.DevConIndicator, ui.Shape1}};
    // Qt paints siblings in the order of their parent's child list, so the later one lies on top.
    // Both controls of a pair must share a parent: indexOf() gives -1 for a stranger, which any
    // real index exceeds. The pairs also chain: lbManufacturer is above DevConIndicator, which is
    // above Shape1.
    for (const auto& [above, below] : overlays) {
        const QObjectList siblings = above->parentWidget()->children();
        QVERIFY2(siblings.indexOf(above) > siblings.indexOf(below),
                 qPrintable(above->objectName()));
    }
    for (QLabel* label : {ui.lbManufacturer, ui.lbDeviceName, ui.lbSerialNumber}) {
        QCOMPARE(label->text(), QStringLiteral("- : - : - : -"));
        QCOMPARE(label->alignment(), Qt::AlignCenter);
    }
    QCOMPARE(ui.lbCounter->toolTip(), QStringLiteral("Счетчик порта"));
    QCOMPARE(ui.lbCurrCurr->toolTip(), QStringLiteral("Измеренный ток"));
    QCOMPARE(ui.lbCurrVoltShunt->toolTip(), QStringLiteral("Напряжение источника питания"));

    const QList<QPair<QGroupBox*, const char*>> groups = {
        {ui.gbModBUS, " Параметры Modbus "},
        {ui.gbTimesIntervals, " Настройка временных интервалов "},
        {ui.gbInsleep, " Переход в спящий режим "},
        {ui.dbVoltTest, " Защита от пониженного напряжения "},
        {ui.gbExitSleep, " При выходе из спящего режима "},
        {ui.gbCurrent, "Измерение и калибровка тока"},
        {ui.gbPortIndicator, " Состояния портов "}};
    // The comparison includes the spaces around the titles, which all but the one of gbCurrent
    // have.
    for (const auto& [box, title] : groups)
        QCOMPARE(box->title(), QString::fromUtf8(title));
    QCOMPARE(ui.lbTitle1->text(), QStringLiteral("Инструмент настройки модуля"));
    QCOMPARE(ui.lbTitle2->text(), QStringLiteral("периодического включения нагрузки"));
    QCOMPARE(ui.lbVersion->text(), QStringLiteral("Версия: 1.0.7b"));
}

void TestLayout::calibrButtons() {
    const Ui::TformCurrentCalibr& ui = m_calibrUi;
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // one of them while the user is typing in an edit.
    for (QPushButton* button : {ui.Button1, ui.Button2, ui.Button3, ui.Button4}) {
        QVERIFY2(!button->autoDefault(), qPrintable(button->objectName()));
        QVERIFY2(!button->isDefault(), qPrintable(button->objectName()));
    }
    QCOMPARE(ui.UpDown1->minimum(), 0);
    QCOMPARE(ui.UpDown1->maximum(), 65535);
    QCOMPARE(ui.UpDown1->value(), 0);
    // The casts are there because the list needs a single element type and two of the edits are of
    // a class derived from QLineEdit.
    for (QLineEdit* edit : {static_cast<QLineEdit*>(ui.edShuntCurrentMax), ui.edShuntResistance,
                            static_cast<QLineEdit*>(ui.edCurrentEtalon)})
        QCOMPARE(edit->text(), QStringLiteral("0"));
}

// Names are listed in the order Tab must reach them. Both radio buttons appear although Tab stops
// at only one of them, because focusChain() reads the chain itself and sends no keys.
void TestLayout::focusChain_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("main") << MainForm
                          << QStringList{"swRelay",         "sw24volt",         "swLED",
                                         "edRunTime",       "edSleepTime",      "btnApplySleep",
                                         "cbMODBUSSpeed",   "edMODBUDAddres",   "btnApplyModBus",
                                         "rbInsleepModBus", "rbInsleepTimer",   "cbFromSleepRelay",
                                         "cbFromSleep24V",  "cbFromSleepRS232", "cbFromSleepLED",
                                         "edVoltPorog",     "btnApplyVolt",     "btnCalibrateCurr"};
    QTest::newRow("calibr") << CalibrForm << QStringList{"edShuntCurrentMax", "edShuntResistance",
                                                         "UpDown1",           "edCurrentEtalon",
                                                         "Button1",           "Button2",
                                                         "Button3",           "Button4"};
}

// The chain that Tab follows, read from the form; Qt itself skips the radio button that is
// not selected (checked below with real key presses).
void TestLayout::focusChain() {
    QFETCH(QString, form);
    QFETCH(QStringList, order);
    // The fetched variable hides the method of the same name, hence this->.
    QWidget* top = this->form(form);
    QStringList chain;
    // The focus chain is a ring through all widgets of the window, including those that take no
    // focus, so the walk ends when it is back at the window.
    for (QWidget* w = top->nextInFocusChain(); w != top; w = w->nextInFocusChain()) {
        // TabFocus is one bit of the policy, so StrongFocus passes as well. A widget with a focus
        // proxy hands its focus to another, as the editor inside an editable combo box does, and
        // would otherwise add a stop that the user never sees.
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() &&
            !w->objectName().startsWith(QLatin1String("qt_")))
            chain << w->objectName();
    }
    QCOMPARE(chain, order);
}

// Builds a window of its own because it has to be shown and activated, which would change the
// state of the shared one. Fonts are left as the form sets them, since only the order of focus
// matters here.
void TestLayout::tabKeyVisitsSelectedRadioButtonOnly() {
    Ui::TformMain ui;
    QWidget window;
    ui.setupUi(&window);
    window.show();
    // Without an active window QApplication::focusWidget() is null, and the key presses below
    // would have no target.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // Round the whole window once: back where it started after every focusable control.
    ui.swRelay->setFocus();
    QStringList visited;
    // The test comes after the step because focus starts on swRelay, and a test beforehand would
    // end the loop at once. The limit of 50 ends it if focus gets stuck or circles without
    // returning.
    do {
        // The target is looked up anew for each press, since the previous one moved the focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    } while (QApplication::focusWidget() != ui.swRelay && visited.size() < 50);
    // The start is not recorded, only the return to it: 16 other controls and then swRelay make
    // 17.
    QCOMPARE(visited.size(), 17); // 18 tab stops, of which the unselected radio button is skipped
    // The radio buttons of one group act as a single tab stop, and it is the checked one that gets
    // the focus.
    QVERIFY(visited.contains(QStringLiteral("rbInsleepModBus")));
    QVERIFY(!visited.contains(QStringLiteral("rbInsleepTimer")));
}

// translate() gives back the source text when it finds no translation, so a result that differs
// proves that the texts were loaded. The translation is installed into the application as a whole,
// and this slot is declared last, so in a full run the other tests come before it.
void TestLayout::russianQtTexts() {
    QVERIFY(installRussianQtTranslation(*QCoreApplication::instance()));
    // An edit's context menu and a message box's button.
    QVERIFY(QCoreApplication::translate("QLineEdit", "&Undo") != QStringLiteral("&Undo"));
    QVERIFY(QCoreApplication::translate("QPlatformTheme", "Cancel") != QStringLiteral("Cancel"));
}

// Creates the QApplication before the test object, which the widgets built in initTestCase() need,
// and then runs the slots.
QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
