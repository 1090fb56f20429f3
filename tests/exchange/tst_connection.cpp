// Finding, taking into use and losing the module, through the real window and simulated devices.
#include "Colors.h"
#include "ConnectedWindow.h"
#include "ModalBoxes.h"
#include "ModuleLock.h"
#include "ProgramState.h"
#include "ScopedWindowLimits.h"
#include "Shape.h"
#include "ui_frmMain.h"

#include <QLabel>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

class TestConnection : public QObject {
    Q_OBJECT
    // Waits on a module that cannot answer, or is gone, end at short limits.
    const ScopedWindowLimits m_shortLimits{ShortWindowLimits()};

private slots:
    void plugInLaterThenReplug() {
        const auto w = ConnectedWindow::withoutModule();
        QTest::qWait(100);
        QCOMPARE(TUSBData.Connected, uint8_t(0));
        auto first = w->backend.plugModule();
        first->setIdentity("A", "КОРЛ", "1");
        QTRY_COMPARE(TUSBData.Connected, uint8_t(1));
        QTRY_COMPARE(w->window->ui()->lbSerialNumber->text(), QStringLiteral("1"));
        QCOMPARE(w->window->ui()->lbManufacturer->text(), QStringLiteral("A"));
        QCOMPARE(w->window->ui()->lbDeviceName->text(), QStringLiteral("КОРЛ"));
        QCOMPARE(w->window->ui()->DevConIndicator->brushColor(), clIndicatorOn);
        QCOMPARE(first->writtenReports().front(), CommandReport(CmdStatus));
        QCOMPARE(TUSBData.ErrorCount, 0);
        const HidDevicePtr firstObject = TUSBData.Device;

        // Re-plug on the same path: a new object, the old one given back; the strings are read
        // anew.
        const std::string path = w->backend.pathOf(first);
        w->backend.unplug(first);
        QTRY_COMPARE(TUSBData.Connected, uint8_t(0));
        QCOMPARE(w->window->ui()->gbModBUS->isEnabled(), false);
        auto again = std::make_shared<ModuleSimulator>();
        again->setIdentity("A", "КОРЛ", "2");
        w->backend.plug(again, ModuleVendorId, ModuleProductId, path);
        QTRY_COMPARE(TUSBData.Connected, uint8_t(1));
        QTRY_COMPARE(w->window->ui()->lbSerialNumber->text(), QStringLiteral("2"));
        QVERIFY(TUSBData.Device != firstObject);
        QVERIFY(!firstObject->IsPluggedIn());
        QVERIFY(TUSBData.Device->IsCheckedOut());
        QVERIFY(!firstObject->IsCheckedOut());
    }

    // Each re-plug leaves no dead object behind: the list holds the present device and the one
    // in use, however often the module comes back.
    void replugsKeepTheDeviceListBounded() {
        ConnectedWindow w;
        QVERIFY(w.waitConnected());
        for (int i = 0; i < 200; ++i) {
            w.backend.unplug(w.module);
            QVERIFY(QTest::qWaitFor([] { return TUSBData.Connected == 0; }, 3000));
            w.backend.plug(w.module);
            QVERIFY(w.waitConnected());
            QVERIFY2(w.window->HIDCtrl->devices().size() <= 2,
                     qPrintable(QString::number(w.window->HIDCtrl->devices().size())));
        }
        QCOMPARE(w.window->HIDCtrl->devices().size(), size_t(1));
        QCOMPARE(w.window->HIDCtrl->devices().front(), TUSBData.Device);
        QCOMPARE(TUSBData.DeviceIndex, 0);
    }

    // Where a re-plugged module comes back under the same identity and path (no per-plug device
    // name), only the old object's failed read shows it gone: the next scan then takes the new
    // plug-in as a new object.
    void replugUnderTheSameIdentity() {
        ConnectedWindow w;
        QVERIFY(w.waitConnected());
        const HidDevicePtr old = TUSBData.Device;
        const std::string id = w.backend.instanceIdOf(w.module);
        const std::string path = w.backend.pathOf(w.module);
        w.backend.setNotifications(false); // both changes before any scan
        w.backend.unplug(w.module);
        auto again = std::make_shared<ModuleSimulator>();
        again->setIdentity("A", "КОРЛ", "again");
        w.backend.plug(again, ModuleVendorId, ModuleProductId, path, id);
        QTRY_VERIFY(old->readFailedGone());
        w.backend.setNotifications(true);
        w.backend.notifyDevicesChanged();
        QTRY_COMPARE(w.window->ui()->lbSerialNumber->text(), QStringLiteral("again"));
        QVERIFY(TUSBData.Device != old);
        QCOMPARE(TUSBData.Connected, uint8_t(1));
        QVERIFY(!old->IsPluggedIn());
        QCOMPARE(w.window->HIDCtrl->devices().size(), size_t(1));
    }

    // What a device names itself is text, never markup: no styling, no pulled-in pictures, no
    // layout blown up by it.
    void deviceStringsShownAsPlainText_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("huge picture") << "<img width=4000 height=4000 src=\"/usr/share/x.png\">";
        QTest::newRow("styled") << "<h1 style=\"font-size:300px\">КОРЛ</h1>";
        QTest::newRow("table") << "<table><tr><td>a</td></tr><tr><td>b</td></tr></table>";
    }
    void deviceStringsShownAsPlainText() {
        QFETCH(QString, text);
        std::unique_ptr<ConnectedWindow> w(ConnectedWindow::withoutModule());
        auto module = std::make_shared<ModuleSimulator>();
        module->setIdentity(text, text, text);
        w->backend.plug(module);
        QTRY_COMPARE(TUSBData.Connected, uint8_t(1));
        Ui::TformMain& u = *w->window->ui();
        for (QLabel* label : {u.lbManufacturer, u.lbDeviceName, u.lbSerialNumber}) {
            QCOMPARE(label->text(), text);
            const int oneLine = label->fontMetrics().height();
            QVERIFY2(label->sizeHint().height() <= oneLine + 4,
                     qPrintable(label->objectName() + ": " +
                                QString::number(label->sizeHint().height())));
        }
    }

    // Unplugged while its connect-time exchange runs inside the scan that found it: the
    // notification is not lost, and the window ends up disconnected without further events.
    void unpluggedDuringConnectExchange() {
        const auto w = ConnectedWindow::withoutModule();
        QTest::qWait(100);
        auto module = std::make_shared<ModuleSimulator>();
        module->setAnswerDelay(std::chrono::milliseconds(600));
        bool inExchange = false;
        QTimer::singleShot(300, w->window, [&] {
            inExchange = TUSBData.Connected == 1 && w->window->SettingsLoaded == 0;
            w->backend.unplug(module);
        });
        w->backend.plug(module);
        QTRY_VERIFY(inExchange);
        QTRY_COMPARE_WITH_TIMEOUT(TUSBData.Connected, uint8_t(0), 3000);
        QCOMPARE(w->window->ui()->lbSerialNumber->text(), QStringLiteral("- : - : - : -"));
    }

    // A module declaring a longer output report gets every report padded with zeros to it.
    void longerOutputReportPadded() {
        const auto w = ConnectedWindow::withoutModule();
        auto module = std::make_shared<ModuleSimulator>();
        module->setReportLengths(65, 80);
        w->backend.plug(module);
        QTRY_VERIFY(!module->writtenReports().empty());
        ModuleSimulator::Report expected(80, 0);
        expected[1] = CmdStatus;
        QCOMPARE(module->writtenReports().front(), expected);
    }

    // Only the first module is used; unplugging the other one leaves the window as it is (typed
    // texts included); unplugging the one in use switches to the other at once.
    void twoModules() {
        ConnectedWindow w;
        auto second = w.backend.plugModule();
        second->setIdentity("B", "КОРЛ", "second");
        QVERIFY(w.waitConnected());
        QTest::qWait(100);
        const HidDevicePtr inUse = TUSBData.Device;
        QCOMPARE(w.window->ui()->lbSerialNumber->text(), w.module->serialNumber());
        QCOMPARE(second->writtenReports().size(), size_t(0));

        w.window->ui()->edMODBUDAddres->setText(QStringLiteral("77"));
        w.backend.unplug(second);
        QTest::qWait(300);
        QCOMPARE(TUSBData.Connected, uint8_t(1));
        QCOMPARE(TUSBData.Device, inUse);
        QCOMPARE(w.window->ui()->edMODBUDAddres->text(), QStringLiteral("77"));

        auto third = w.backend.plugModule();
        third->setIdentity("C", "КОРЛ", "third");
        QTest::qWait(200);
        w.backend.unplug(w.module);
        QTRY_COMPARE(w.window->ui()->lbSerialNumber->text(), QStringLiteral("third"));
        QCOMPARE(TUSBData.Connected, uint8_t(1));
        QVERIFY(QTest::qWaitFor([&] { return !third->writtenReports().empty(); }, 2000));
    }

    // A module another program holds is passed over like one that cannot be opened, and the next
    // free one is taken; the window holds that one until it is unplugged.
    void passesOverAModuleHeldElsewhere() {
        std::unique_ptr<ConnectedWindow> w(ConnectedWindow::withoutModule());
        auto held = std::make_shared<ModuleSimulator>();
        held->setIdentity("A", "КОРЛ", "held");
        w->backend.plug(held);
        ModuleLock::Status status;
        const auto otherProgram =
            ModuleLock::tryAcquire(w->backend, w->backend.pluggedDevices().back(), &status);
        QCOMPARE(status, ModuleLock::Status::Acquired);
        auto free = w->backend.plugModule();
        free->setIdentity("B", "КОРЛ", "free");
        QTRY_COMPARE(w->window->ui()->lbSerialNumber->text(), QStringLiteral("free"));
        QVERIFY(held->writtenReports().empty());
        const HidDeviceInfo freeDevice = w->backend.pluggedDevices().back();
        QVERIFY(!ModuleLock::tryAcquire(w->backend, freeDevice, &status));
        QCOMPARE(status, ModuleLock::Status::Held);
        w->backend.unplug(free);
        QTRY_COMPARE(TUSBData.Connected, uint8_t(0));
        QVERIFY(ModuleLock::tryAcquire(w->backend, freeDevice, &status));
        QCOMPARE(TUSBData.Connected, uint8_t(0));
    }

    // The release of a module raises no device change: while the window has passed over a held
    // module and uses none, it looks again about once a second and takes the module when free.
    // Without such a module it does not scan on its own.
    void retakesAModuleOnceReleased() {
        std::unique_ptr<ConnectedWindow> w(ConnectedWindow::withoutModule());
        auto* retake = w->window->findChild<QTimer*>(QStringLiteral("tmRetake"));
        QVERIFY(retake);
        QTest::qWait(100);
        QVERIFY(!retake->isActive());

        auto held = std::make_shared<ModuleSimulator>();
        held->setIdentity("A", "КОРЛ", "held");
        ModuleLock::Status status;
        w->backend.plug(held);
        const HidDeviceInfo heldDevice = w->backend.pluggedDevices().back();
        auto otherProgram = ModuleLock::tryAcquire(w->backend, heldDevice, &status);
        QCOMPARE(status, ModuleLock::Status::Acquired);
        QTRY_VERIFY(retake->isActive());
        QTest::qWait(1500); // a look or two while it is still held
        QCOMPARE(TUSBData.Connected, uint8_t(0));
        QVERIFY(held->writtenReports().empty());

        otherProgram.reset();
        QTRY_COMPARE_WITH_TIMEOUT(w->window->ui()->lbSerialNumber->text(), QStringLiteral("held"),
                                  2000);
        QCOMPARE(TUSBData.Connected, uint8_t(1));
        QVERIFY(!retake->isActive());
        // Held by the window now: another program is refused.
        QVERIFY(!ModuleLock::tryAcquire(w->backend, heldDevice, &status));

        // Unplugged, it leaves nothing passed over: no looking on.
        w->backend.unplug(held);
        QTRY_COMPARE(TUSBData.Connected, uint8_t(0));
        QTest::qWait(100);
        QVERIFY(!retake->isActive());
    }

    // A device that cannot be opened is skipped without a message; a foreign device is never
    // connected; a module without read/write access is taken into use but never answers.
    void devicesThatAreNotUsable() {
        const auto w = ConnectedWindow::withoutModule();
        ModalBoxes boxes;
        auto broken = std::make_shared<ModuleSimulator>();
        broken->setOpenMode(SimOpenMode::CannotOpen);
        w->backend.plug(broken);
        w->backend.plugOther(ModuleVendorId, 0x1234);
        auto good = w->backend.plugModule();
        good->setIdentity("Good", "КОРЛ", "ok");
        QTRY_COMPARE(w->window->ui()->lbSerialNumber->text(), QStringLiteral("ok"));
        QCOMPARE(TUSBData.Device->Attributes().ProductID, ModuleProductId);
        QCOMPARE(boxes.seen.size(), 0);
        w->backend.unplug(good);
        QTRY_COMPARE(TUSBData.Connected, uint8_t(0));

        auto locked = std::make_shared<ModuleSimulator>();
        locked->setOpenMode(SimOpenMode::NoAccess);
        locked->setIdentity("Locked", "КОРЛ", "na");
        w->backend.plug(locked);
        QTRY_COMPARE(TUSBData.Connected, uint8_t(1));
        QCOMPARE(w->window->ui()->lbManufacturer->text(), QStringLiteral("Locked"));
        // Its connect-time request cannot be answered: counted after the answer limit.
        QTRY_COMPARE_WITH_TIMEOUT(w->window->ui()->lbSerialNumber->text(),
                                  QStringLiteral("[!] Ошибок связи: 1"), 10000);
        QCOMPARE(boxes.seen.size(), 0);
    }
};

QTEST_MAIN(TestConnection)
#include "tst_connection.moc"
