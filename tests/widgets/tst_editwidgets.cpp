/*
 * Drives three input widgets with simulated keys, clicks and a wheel event, then checks the value,
 * text or signal count that results. Where a test has a partner ending in _data, Qt Test runs it
 * once per row, and QFETCH reads the columns by name. Each case builds its own widget, so nothing
 * typed or set in one case carries over to the next.
 */
#include "DigitEdit.h"
#include "PictureLabel.h"
#include "UpDownEdit.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QWheelEvent>

class TestEditWidgets : public QObject {
    Q_OBJECT

private slots:
    void upDownStopsAtLimits_data();
    void upDownStopsAtLimits();
    void upDownArrowsWorkWhileEditIsReadOnly();
    void upDownShowsPlainDecimal();

    void digitEditRefusesNonDigits_data();
    void digitEditRefusesNonDigits();
    void digitEditKeepsLoadedTextEditable();

    void pictureLabelClicks();
};

namespace {

// Reaches the spin box's style option, to find where its arrows are drawn.
struct UpDownProbe : UpDownEdit {
    // initStyleOption() is protected in the spin box, so this needs a derived type. The option
    // must be filled first, because the style works out the arrow rectangles from the size and
    // button settings in it.
    QPoint arrowCentre(QStyle::SubControl arrow) {
        QStyleOptionSpinBox option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_SpinBox, &option, arrow, this).center();
    }
};

} // namespace

void TestEditWidgets::upDownStopsAtLimits_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");
    // Five presses from 65533 give 65534 and 65535; the last three must neither wrap nor go past
    // the limit.
    QTest::newRow("up stops at 65535") << 65533 << int(Qt::Key_Up) << 65535;
    QTest::newRow("down stops at 0") << 2 << int(Qt::Key_Down) << 0;
    QTest::newRow("up from 0") << 0 << int(Qt::Key_Up) << 5;
    // A plain QSpinBox moves ten steps on a page key, so an unchanged 100 shows that the key is
    // ignored.
    QTest::newRow("page up does nothing") << 100 << int(Qt::Key_PageUp) << 100;
    QTest::newRow("page down does nothing") << 100 << int(Qt::Key_PageDown) << 100;
}

void TestEditWidgets::upDownStopsAtLimits() {
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, expected);
    UpDownEdit edit;
    edit.setValue(start);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(&edit, Qt::Key(key));
    QCOMPARE(edit.value(), expected);
}

void TestEditWidgets::upDownArrowsWorkWhileEditIsReadOnly() {
    UpDownProbe edit;
    edit.resize(121, 21);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QVERIFY(edit.lineEdit()->isReadOnly());

    // The keys go straight to the inner line edit, so the check covers the place where digits
    // would otherwise be accepted.
    QTest::keyClicks(edit.lineEdit(), "42");
    QCOMPARE(edit.value(), 0);

    QTest::mouseClick(&edit, Qt::LeftButton, {}, edit.arrowCentre(QStyle::SC_SpinBoxUp));
    QCOMPARE(edit.value(), 1);
    // The first click goes from 1 to 0 and the second meets the lower limit, so the value stays at
    // 0.
    QTest::mouseClick(&edit, Qt::LeftButton, {}, edit.arrowCentre(QStyle::SC_SpinBoxDown));
    QTest::mouseClick(&edit, Qt::LeftButton, {}, edit.arrowCentre(QStyle::SC_SpinBoxDown));
    QCOMPARE(edit.value(), 0);

    // The wheel does not step it: a scroll over the dialog must not change the coefficient.
    edit.setValue(100);
    const QPoint centre = edit.rect().center();
    // An angle delta of 120 is one wheel notch, which would raise an ordinary spin box by one
    // step.
    QWheelEvent wheel(centre, edit.mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&edit, &wheel);
    QCOMPARE(edit.value(), 100);
}

void TestEditWidgets::upDownShowsPlainDecimal() {
    UpDownEdit edit;
    // A locale with a group separator must not put one into the coefficient.
    edit.setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    edit.setValue(12345);
    QCOMPARE(edit.lineEdit()->text(), QStringLiteral("12345"));
    // 70000 must be limited to 65535. Cutting it to 16 bits would give 4464 instead.
    edit.setValue(70000);
    QCOMPARE(edit.value(), 65535);
}

void TestEditWidgets::digitEditRefusesNonDigits_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::newRow("digits") << "0123456789"
                            << "0123456789";
    // A refused character is dropped on its own and typing goes on after it, so 1a2Z leaves 12.
    QTest::newRow("letters") << "1a2Z"
                             << "12";
    QTest::newRow("decimal separators") << "1,5.7"
                                        << "157";
    QTest::newRow("signs") << "-3+4"
                           << "34";
    QTest::newRow("blank and exponent") << "1 e5"
                                        << "15";
}

void TestEditWidgets::digitEditRefusesNonDigits() {
    QFETCH(QString, typed);
    QFETCH(QString, text);
    DigitEdit edit;
    QTest::keyClicks(&edit, typed);
    QCOMPARE(edit.text(), text);
}

void TestEditWidgets::digitEditKeepsLoadedTextEditable() {
    DigitEdit edit;
    // setText() is not filtered: the comma stays, although the same character is refused when
    // typed.
    edit.setText(QStringLiteral("0,001"));
    edit.end(false);
    QTest::keyClicks(&edit, "5");
    QCOMPARE(edit.text(), QStringLiteral("0,0015"));
    QTest::keyClick(&edit, Qt::Key_Backspace);
    // Backspace has taken the 5 away again, giving 0,001; Home and Delete then remove the leading
    // zero.
    QTest::keyClick(&edit, Qt::Key_Home);
    QTest::keyClick(&edit, Qt::Key_Delete);
    QCOMPARE(edit.text(), QStringLiteral(",001"));

    // Shortcuts still work: select all, copy, and paste at the end.
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&edit, Qt::Key_C, Qt::ControlModifier);
    // End drops the selection made by Ctrl+A. Without it the paste would replace the text and
    // leave ,001 just once.
    QTest::keyClick(&edit, Qt::Key_End);
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit.text(), QStringLiteral(",001,001"));
}

void TestEditWidgets::pictureLabelClicks() {
    QWidget window;
    // The window owns the label and deletes it when it goes out of scope.
    auto* label = new PictureLabel(&window);
    label->setGeometry(1, 1, 75, 75);
    window.resize(100, 100);
    window.show();
    QSignalSpy clicked(label, &PictureLabel::clicked);
    QTest::mouseClick(label, Qt::RightButton);
    QCOMPARE(clicked.count(), 0);
    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
}

QTEST_MAIN(TestEditWidgets)
#include "tst_editwidgets.moc"
