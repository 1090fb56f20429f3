/*
 * Checks a two-state switch that flips on a left press and reports each change through one of two
 * signals, switchedOn or switchedOff. Every test builds its own SwitchFixture, which shows the
 * switch and attaches a spy to each signal. Preparing a state can raise a signal too, so tests
 * that do so clear the spies before the step they measure. The last test reads and flips the
 * switch through Qt's accessibility interface.
 */
#include "Switch.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QSignalSpy>
#include <QTest>

class TestSwitch : public QObject {
    Q_OBJECT

private slots:
    void leftPressToggles_data();
    void leftPressToggles();
    void releaseDoesNothing();
    void otherInputDoesNothing_data();
    void otherInputDoesNothing();
    void setStateOnRaisesOnlyOnChange_data();
    void setStateOnRaisesOnlyOnChange();
    void disabledIgnoresClicks_data();
    void disabledIgnoresClicks();
    void accessibleAsCheckableButton();
};

// A switch in a window of its own, with spies on both events.
struct SwitchFixture {
    // Members are built in this order: the switch needs the window as parent, and the spies need
    // the switch.
    QWidget window;
    Switch* sw = new Switch(&window);
    QSignalSpy on{sw, &Switch::switchedOn};
    QSignalSpy off{sw, &Switch::switchedOff};

    SwitchFixture() {
        sw->setGeometry(10, 10, 73, 25);
        window.resize(120, 60);
        window.show();
    }
    void clearSpies() {
        on.clear();
        off.clear();
    }
};

void TestSwitch::leftPressToggles_data() {
    QTest::addColumn<bool>("initial");
    QTest::newRow("off to on") << false;
    QTest::newRow("on to off") << true;
}

void TestSwitch::leftPressToggles() {
    QFETCH(bool, initial);
    SwitchFixture f;
    // A new switch is off, so only the row that starts from on raises a signal here; clearing the
    // spies discards it.
    f.sw->setStateOn(initial);
    f.clearSpies();

    // The state must change at the press itself, before any release.
    QTest::mousePress(f.sw, Qt::LeftButton);
    QCOMPARE(f.sw->StateOn(), !initial);
    // One signal of the right kind and none of the other: starting from off gives one switchedOn
    // and no switchedOff.
    QCOMPARE(f.on.count(), initial ? 0 : 1);
    QCOMPARE(f.off.count(), initial ? 1 : 0);
    QTest::mouseRelease(f.sw, Qt::LeftButton);
}

void TestSwitch::releaseDoesNothing() {
    SwitchFixture f;
    QTest::mousePress(f.sw, Qt::LeftButton);
    f.clearSpies();
    QTest::mouseRelease(f.sw, Qt::LeftButton);
    QVERIFY(f.sw->StateOn());
    QCOMPARE(f.on.count() + f.off.count(), 0);

    // A whole click after that turns it off again: one event, not two.
    QTest::mouseClick(f.sw, Qt::LeftButton);
    // If the release toggled as well, this click would end with the switch on again and one signal
    // of each kind.
    QVERIFY(!f.sw->StateOn());
    QCOMPARE(f.on.count(), 0);
    QCOMPARE(f.off.count(), 1);
}

void TestSwitch::otherInputDoesNothing_data() {
    // Each row uses one column: NoButton marks a key row, and key 0 a mouse row.
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("key");
    QTest::newRow("right click") << Qt::RightButton << 0;
    QTest::newRow("middle click") << Qt::MiddleButton << 0;
    // Space activates an ordinary Qt button, so this row shows that the switch does not take over
    // that behaviour.
    QTest::newRow("space") << Qt::NoButton << int(Qt::Key_Space);
    QTest::newRow("return") << Qt::NoButton << int(Qt::Key_Return);
    QTest::newRow("enter") << Qt::NoButton << int(Qt::Key_Enter);
    QTest::newRow("letter") << Qt::NoButton << int(Qt::Key_A);
}

void TestSwitch::otherInputDoesNothing() {
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, key);
    SwitchFixture f;
    f.sw->setFocus();
    if (button != Qt::NoButton)
        QTest::mouseClick(f.sw, button);
    else
        QTest::keyClick(f.sw, Qt::Key(key));
    QVERIFY(!f.sw->StateOn());
    QCOMPARE(f.on.count() + f.off.count(), 0);
}

void TestSwitch::setStateOnRaisesOnlyOnChange_data() {
    QTest::addColumn<bool>("from");
    QTest::addColumn<bool>("to");
    QTest::addColumn<int>("ons");
    QTest::addColumn<int>("offs");
    QTest::newRow("off to on") << false << true << 1 << 0;
    QTest::newRow("on to off") << true << false << 0 << 1;
    // Setting the state it already has must stay silent, so handlers run for real changes only.
    QTest::newRow("on stays on") << true << true << 0 << 0;
    QTest::newRow("off stays off") << false << false << 0 << 0;
}

void TestSwitch::setStateOnRaisesOnlyOnChange() {
    QFETCH(bool, from);
    QFETCH(bool, to);
    QFETCH(int, ons);
    QFETCH(int, offs);
    SwitchFixture f;
    f.sw->setStateOn(from);
    f.clearSpies();
    f.sw->setStateOn(to);
    QCOMPARE(f.sw->StateOn(), to);
    QCOMPARE(f.on.count(), ons);
    QCOMPARE(f.off.count(), offs);
}

void TestSwitch::disabledIgnoresClicks_data() {
    QTest::addColumn<bool>("disableParent");
    QTest::newRow("switch disabled") << false;
    // Qt disables the children along with their parent, so the switch must refuse the click
    // without being disabled itself.
    QTest::newRow("enclosing widget disabled") << true;
}

void TestSwitch::disabledIgnoresClicks() {
    QFETCH(bool, disableParent);
    SwitchFixture f;
    (disableParent ? static_cast<QWidget*>(&f.window) : f.sw)->setEnabled(false);
    QTest::mouseClick(f.sw, Qt::LeftButton);
    QVERIFY(!f.sw->StateOn());
    QCOMPARE(f.on.count() + f.off.count(), 0);
}

void TestSwitch::accessibleAsCheckableButton() {
    SwitchFixture f;
    // Qt keeps and deletes this interface, so the test must not.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(f.sw);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::Button);
    QVERIFY(iface->state().checkable);
    QVERIFY(!iface->state().checked);

    QTest::mouseClick(f.sw, Qt::LeftButton);
    // Read through the same interface object, so it must report the current state and not a copy
    // from when it was obtained.
    QVERIFY(iface->state().checked);

    // Assistive tools flip it through the toggle action, with the same events as a click.
    QAccessibleActionInterface* actions = iface->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    actions->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(!f.sw->StateOn());
    // The click turned the switch on, so the toggle action turns it off and raises the single
    // switchedOff.
    QCOMPARE(f.off.count(), 1);
}

QTEST_MAIN(TestSwitch)
#include "tst_switch.moc"
