/*
 * Tests a nine-character time field: first the text it stores and shows, then whether the focus
 * may leave it. Leaving by Tab, Backtab or a click is refused while the text has been edited and a
 * required position is blank; the edit then keeps the focus and emits invalidInput. The focus
 * tests share the Window fixture and wait until it is active, since a widget has no keyboard focus
 * in an inactive window. Because the message may arrive after the event that caused it, they wait
 * for it, and wait again to show that no further one follows.
 */
#include "MaskedTimeEdit.h"
#include "ModalBoxes.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>

class TestMaskedTimeEdit : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void initialText();
    void setTextAligns_data();
    void setTextAligns();
    void typing_data();
    void typing();
    void pasteTypesDigits_data();
    void pasteTypesDigits();

    void leavingIncompleteIsRefused_data();
    void leavingIncompleteIsRefused();
    void modalBoxShowsMessageOnce();
    void leavingIsAllowed_data();
    void leavingIsAllowed();
    void windowDeactivationIsNoAttempt();
    void refusedClickDoesNotReachButton();
    void escapeRestoresText();
};

namespace {

// Types into the edit; '<' is Backspace and '>' is Delete.
void type(QWidget* w, const QString& keys) {
    for (const QChar c : keys) {
        if (c == QLatin1Char('<'))
            QTest::keyClick(w, Qt::Key_Backspace);
        else if (c == QLatin1Char('>'))
            QTest::keyClick(w, Qt::Key_Delete);
        else
            QTest::keyClick(w, c.toLatin1());
    }
}

// A window with the time edit and two other controls, the edit focused, and the refusal
// messages collected instead of shown.
struct Window {
    // Declared first because the initialisers below pass its address as parent. It also deletes
    // the three controls.
    QWidget window;
    MaskedTimeEdit* edit = new MaskedTimeEdit(&window);
    // The order of creation is the tab order: Tab in the edit leads here, and Backtab wraps round
    // to the button.
    QLineEdit* other = new QLineEdit(&window);
    QPushButton* button = new QPushButton(QStringLiteral("Apply"), &window);
    QStringList messages;

    // Pass false when a test connects its own handler to invalidInput; messages then stays empty.
    explicit Window(bool collectMessages = true) {
        edit->setGeometry(10, 10, 85, 21);
        other->setGeometry(10, 40, 85, 21);
        button->setGeometry(10, 70, 75, 25);
        window.resize(120, 110);
        if (collectMessages)
            QObject::connect(edit, &MaskedTimeEdit::invalidInput,
                             [this](const QString& message) { messages.append(message); });
        window.show();
        window.activateWindow();
        // This takes full effect only once the window is active, so the focus tests wait for that
        // before they type or click.
        edit->setFocus();
    }
};

} // namespace

void TestMaskedTimeEdit::cleanup() {
    // Qt Test calls this after every test row, also after a failed one, so that a modal box left
    // open does not disturb the next case.
    closeLeftoverModals();
}

void TestMaskedTimeEdit::initialText() {
    MaskedTimeEdit edit;
    // A blank position is a space in text() but an underscore in displayText(). Three hour digits,
    // two for minutes, two for seconds and two colons make the nine characters.
    QCOMPARE(edit.text(), QStringLiteral("   :  :  "));
    QCOMPARE(edit.displayText(), QStringLiteral("___:__:__"));
    QCOMPARE(edit.maxLength(), 9);
}

void TestMaskedTimeEdit::setTextAligns_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // Shorter text is aligned to the right: these eight characters get one blank in front, and the
    // seven of the next row get two.
    QTest::newRow("two hour digits") << "05:30:00"
                                     << " 05:30:00"
                                     << "_05:30:00";
    QTest::newRow("one hour digit") << "5:30:00"
                                    << "  5:30:00"
                                    << "__5:30:00";
    QTest::newRow("three hour digits") << "200:00:09"
                                       << "200:00:09"
                                       << "200:00:09";
    QTest::newRow("zeros") << "000:00:00"
                           << "000:00:00"
                           << "000:00:00";
    // Text that the edit returned itself can be set again without shifting.
    QTest::newRow("own text") << " 05:30:00"
                              << " 05:30:00"
                              << "_05:30:00";
    QTest::newRow("empty") << ""
                           << "   :  :  "
                           << "___:__:__";
}

void TestMaskedTimeEdit::setTextAligns() {
    QFETCH(QString, input);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    MaskedTimeEdit edit;
    edit.setText(input);
    QCOMPARE(edit.text(), text);
    QCOMPARE(edit.displayText(), shown);
    // Loading text does not count as an edit. The leaving rule depends on this, since it refuses
    // only edited text.
    QVERIFY(!edit.isEdited());
}

void TestMaskedTimeEdit::typing_data() {
    QTest::addColumn<QString>("initial");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursorAfter");
    // Indexes 0 to 2 are hours, 4 and 5 minutes, 7 and 8 seconds, with colons at 3 and 6. So 123
    // fills the hours, 45 the minutes, and 6 lands at index 7, leaving the cursor at 8.
    QTest::newRow("overwrites, skipping both colons") << "000:00:00" << 0 << "123456"
                                                      << "123:45:60" << 8;
    // The cursor stands on the colon at 3, so the digit goes to index 4 and the cursor ends at 5.
    QTest::newRow("starts after a colon") << "000:00:00" << 3 << "7"
                                          << "000:70:00" << 5;
    QTest::newRow("letter refused") << "000:00:00" << 1 << "a"
                                    << "000:00:00" << 1;
    QTest::newRow("separators refused") << "000:00:00" << 1 << ":.,- "
                                        << "000:00:00" << 1;
    QTest::newRow("nothing past the end") << "000:00:00" << 9 << "5"
                                          << "000:00:00" << 9;
    // The first Backspace steps over the colon at 3 and blanks index 2, the second blanks index 1.
    // The digits behind them do not move up.
    QTest::newRow("backspace blanks, skipping a colon") << "123:45:67" << 4 << "<<"
                                                        << "1  :45:67" << 1;
    // Delete on the colon blanks index 4, the next digit, while the cursor stays at 3.
    QTest::newRow("delete blanks in place") << "123:45:67" << 3 << ">"
                                            << "123: 5:67" << 3;
    QTest::newRow("fill blanks") << "   :  :  " << 0 << "0012345"
                                 << "001:23:45" << 9;
}

void TestMaskedTimeEdit::typing() {
    QFETCH(QString, initial);
    QFETCH(int, cursor);
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(int, cursorAfter);
    MaskedTimeEdit edit;
    edit.setText(initial);
    edit.setCursorPosition(cursor);
    type(&edit, keys);
    QCOMPARE(edit.text(), text);
    QCOMPARE(edit.cursorPosition(), cursorAfter);
    // Refused keys must not mark the edit as edited. The comparison works because each initial
    // text already has the full nine characters, so setText() adds no padding.
    QCOMPARE(edit.isEdited(), text != initial);
}

void TestMaskedTimeEdit::pasteTypesDigits_data() {
    QTest::addColumn<bool>("fromMenu");
    QTest::newRow("ctrl+v") << false;
    QTest::newRow("context menu") << true;
}

void TestMaskedTimeEdit::pasteTypesDigits() {
    QFETCH(bool, fromMenu);
    Window w;
    w.edit->setText("000:00:00");
    w.edit->setCursorPosition(1);
    QApplication::clipboard()->setText(QStringLiteral("12:3x4"));
    if (fromMenu) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                w.edit->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(w.edit, &event);
        // The menu is looked up after sendEvent() has returned, so this relies on the edit opening
        // it without blocking.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        const QList<QAction*> actions = menu->actions();
        // Only the start of the text is compared, because Qt may append the shortcut to it after a
        // tab.
        const auto found = std::find_if(actions.begin(), actions.end(), [](QAction* a) {
            return a->text().startsWith(QLatin1String("&Paste"));
        });
        QVERIFY(found != actions.end());
        QAction* paste = *found;
        paste->trigger();
        // trigger() runs the action but does not close the menu.
        menu->close();
    } else {
        QTest::keyClick(w.edit, Qt::Key_V, Qt::ControlModifier);
    }
    // Pasting acts like typing from index 1: 1 and 2 fill the hours, the colon and the x are
    // dropped, and 3 and 4 go to the minutes.
    QCOMPARE(w.edit->text(), QStringLiteral("012:34:00"));
    QVERIFY(w.edit->isEdited());
}

void TestMaskedTimeEdit::leavingIncompleteIsRefused_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("tab") << "tab";
    QTest::newRow("backtab") << "backtab";
    QTest::newRow("click") << "click";
}

void TestMaskedTimeEdit::leavingIncompleteIsRefused() {
    QFETCH(QString, how);
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.edit->setText("000:00:00");
    // Backspace from index 4 skips the colon and blanks index 2, the last hour digit. That one is
    // required, while the two hour digits before it may be blank.
    w.edit->setCursorPosition(4);
    type(w.edit, "<"); // hour position 3 is now blank

    if (how == "tab")
        QTest::keyClick(w.edit, Qt::Key_Tab);
    else if (how == "backtab")
        QTest::keyClick(w.edit, Qt::Key_Backtab);
    else
        QTest::mouseClick(w.other, Qt::LeftButton);
    // Checked before the event loop runs again, so the focus must already be back, or never have
    // left, when the key or click returns.
    QVERIFY(w.edit->hasFocus());
    QTRY_COMPARE(w.messages.size(), 1);
    QCOMPARE(w.messages.first(), MaskedTimeEdit::invalidInputMessage());
    // Pins the wording itself, with its two spaces and no full stop; the check above would still
    // pass if the function's text changed.
    QCOMPARE(w.messages.first(),
             QStringLiteral("Invalid input value.  Use escape key to abandon changes"));
    // Gives a repeated message time to arrive before the count is checked again.
    QTest::qWait(50);
    QCOMPARE(w.messages.size(), 1);
    QVERIFY(w.edit->hasFocus());

    // A second attempt is refused again.
    QTest::keyClick(w.edit, Qt::Key_Tab);
    QTRY_COMPARE(w.messages.size(), 2);
    QVERIFY(w.edit->hasFocus());
}

void TestMaskedTimeEdit::modalBoxShowsMessageOnce() {
    // As the program's window does it: the message in a modal box shown from the signal.
    Window w(false);
    connect(w.edit, &MaskedTimeEdit::invalidInput, &w.window, [&w](const QString& message) {
        // critical() runs its own event loop and returns only when the box is closed, so something
        // inside that loop has to close it: the timer below.
        QMessageBox::critical(&w.window, QStringLiteral("Инструмент КОРЛ"), message + '.');
    });
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.edit->setText("000:00:00");
    w.edit->setCursorPosition(7);
    // Delete at index 7 blanks the tens of the seconds, a required position.
    type(w.edit, ">");

    QStringList seen;
    QTimer dismisser;
    // Fires inside the box's event loop, notes title and text, and closes the box. A repeated
    // message would show up as a second entry.
    connect(&dismisser, &QTimer::timeout, this, [&seen] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen.append(box->windowTitle() + QLatin1Char('|') + box->text());
            box->close();
        }
    });
    dismisser.start(20);
    // If the dismisser does not end the box, this closes it after five seconds so that the test
    // cannot hang.
    QTimer::singleShot(5000, this, closeLeftoverModals);

    QTest::keyClick(w.edit, Qt::Key_Tab);
    QTRY_COMPARE(seen.size(), 1);
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    // Closing the box moves the focus again, which could set off a second refusal. The wait covers
    // several 20 ms ticks, enough to record another box.
    QTest::qWait(100);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first(),
             QStringLiteral("Инструмент КОРЛ|Invalid input value.  Use escape key to abandon "
                            "changes."));
    // The window gets the focus back on the edit when it is active again (the offscreen
    // platform does not reactivate a window by itself).
    QCOMPARE(w.window.focusWidget(), w.edit);
    w.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QVERIFY(w.edit->hasFocus());
    QTest::qWait(50);
    QCOMPARE(seen.size(), 1);
}

void TestMaskedTimeEdit::leavingIsAllowed_data() {
    QTest::addColumn<QString>("initial");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    // Blanks that came from setText() do not hold the focus, because nothing was edited.
    QTest::newRow("incomplete but not edited") << "  5:  :  " << 0 << ""
                                               << "  5:  :  ";
    QTest::newRow("edited and complete") << "000:00:00" << 0 << "12"
                                         << "120:00:00";
    // From index 2, the two Backspaces blank indexes 1 and 0. The 3 stays in the required hour
    // position, so the time is complete.
    QTest::newRow("optional hours blanked") << "123:00:00" << 2 << "<<"
                                            << "  3:00:00";
}

void TestMaskedTimeEdit::leavingIsAllowed() {
    QFETCH(QString, initial);
    QFETCH(int, cursor);
    QFETCH(QString, keys);
    QFETCH(QString, text);
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.edit->setText(initial);
    w.edit->setCursorPosition(cursor);
    type(w.edit, keys);
    QCOMPARE(w.edit->text(), text);

    QTest::keyClick(w.edit, Qt::Key_Tab);
    QVERIFY(w.other->hasFocus());
    QTest::qWait(20);
    QVERIFY(w.messages.isEmpty());
}

void TestMaskedTimeEdit::windowDeactivationIsNoAttempt() {
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.edit->setText("000:00:00");
    w.edit->setCursorPosition(5);
    type(w.edit, "<");
    // Makes sure there is something to refuse: minutes index 4 is blank after an edit. Without
    // that, the absence of messages would prove nothing.
    QVERIFY(w.edit->hasEmptyRequiredPosition());

    // A second top-level window takes the activation, so the edit loses the focus without the user
    // moving to another control.
    QWidget elsewhere;
    elsewhere.resize(50, 50);
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    w.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QTest::qWait(20);
    QVERIFY(w.messages.isEmpty());

    // Disabling the edit (as the disconnected appearance does) moves the focus away too.
    w.edit->setEnabled(false);
    QTest::qWait(20);
    QVERIFY(w.messages.isEmpty());
}

void TestMaskedTimeEdit::refusedClickDoesNotReachButton() {
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QSignalSpy clicked(w.button, &QPushButton::clicked);
    w.edit->setText("000:00:00");
    w.edit->setCursorPosition(9);
    // Backspace from the end blanks index 8 and leaves the cursor there.
    type(w.edit, "<");

    QTest::mouseClick(w.button, Qt::LeftButton);
    QTRY_COMPARE(w.messages.size(), 1);
    QVERIFY(w.edit->hasFocus());
    // The refused click must have no effect on the button, even though the mouse was over it.
    QCOMPARE(clicked.count(), 0);

    // Once the time is complete the next click goes through.
    type(w.edit, "9");
    // The 9 fills the blank at index 8 and gives 000:00:09. The message count must stay at one,
    // left over from the refused click.
    QTest::mouseClick(w.button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(w.messages.size(), 1);
}

void TestMaskedTimeEdit::escapeRestoresText() {
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.edit->setText("12:34:56");
    w.edit->setCursorPosition(4);
    // The text starts as " 12:34:56" after padding. The 9 overwrites index 4, the first Backspace
    // blanks it again, and the second skips the colon and blanks index 2.
    type(w.edit, "9<<");
    QCOMPARE(w.edit->text(), QStringLiteral(" 1 : 4:56"));

    QTest::keyClick(w.edit, Qt::Key_Escape);
    // Escape brings back the text last given to setText(), in its padded form, and clears the
    // edited mark, so the Tab that follows is allowed.
    QCOMPARE(w.edit->text(), QStringLiteral(" 12:34:56"));
    QVERIFY(!w.edit->isEdited());
    QTest::keyClick(w.edit, Qt::Key_Tab);
    QVERIFY(w.other->hasFocus());
    QTest::qWait(20);
    QVERIFY(w.messages.isEmpty());
}

QTEST_MAIN(TestMaskedTimeEdit)
#include "tst_maskedtimeedit.moc"
