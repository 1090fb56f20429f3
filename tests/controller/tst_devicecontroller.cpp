// The HID controller against simulated modules: scans, the device list, check-out, the read
// thread's hand-over and shutdown.
#include "Commands.h"
#include "DeviceController.h"
#include "SimulatedBackend.h"
#include "ThreadCount.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

using namespace std::chrono_literals;
using Report = ModuleSimulator::Report;

namespace {

// Holds a share of the device object, which therefore stays alive as long as the record does.
struct Delivered {
    HidDevicePtr dev;
    uint8_t reportId;
    Report data;
};

// A controller over a simulated backend that records what it raises. The backend is declared
// first, so it outlives the controller.
struct Fixture {
    SimulatedBackend backend;
    // Held by pointer so that a test can destroy the controller while the backend and the recorded
    // events remain.
    std::unique_ptr<DeviceController> ctrl;
    QStringList events; // "change", "unplug <instance>", "error <path>"
    std::vector<Delivered> data;

    Fixture() { create(); }

    // Connecting after construction misses nothing, because the first scan is posted to the event
    // loop. The lambdas keep a pointer to this fixture, so it must stay where it was built.
    void create() {
        ctrl = std::make_unique<DeviceController>(backend);
        QObject::connect(ctrl.get(), &DeviceController::deviceChange,
                         [this] { events << "change"; });
        QObject::connect(ctrl.get(), &DeviceController::deviceUnplug,
                         [this](const HidDevicePtr& d) { events << "unplug " + id(d); });
        QObject::connect(ctrl.get(), &DeviceController::deviceCreateError,
                         [this](const HidDeviceInfo& info, bool* handled, bool*) {
                             // Marking the error as handled keeps the controller from printing its
                             // warning. The retry flag is left alone, so the device is skipped.
                             events << "error " + QString::fromStdString(info.path);
                             *handled = true;
                         });
        QObject::connect(ctrl.get(), &DeviceController::deviceData,
                         [this](const HidDevicePtr& d, uint8_t id, const uint8_t* p, int n) {
                             // The bytes are copied, so the record does not depend on how long the
                             // controller keeps its buffer.
                             data.push_back({d, id, Report(p, p + n)});
                         });
    }

    static QString id(const HidDevicePtr& d) {
        return QString::fromStdString(d->info().instanceId);
    }
    QString id(const std::shared_ptr<ModuleSimulator>& m) const {
        return QString::fromStdString(backend.instanceIdOf(m));
    }
    // Lets the posted first scan and device notifications run.
    static void pump() {
        // Handling one posted call may post another, so several rounds are run.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    QStringList listedIds() const {
        QStringList ids;
        for (const HidDevicePtr& d : ctrl->devices())
            ids << id(d);
        return ids;
    }
    QStringList enumerated() {
        QStringList seen;
        auto c = QObject::connect(ctrl.get(), &DeviceController::enumerate,
                                  [&](const HidDevicePtr& d, int index, bool*) {
                                      // The index passed with the signal must be the device's
                                      // place in the full list, also when entries before it are
                                      // skipped.
                                      QCOMPARE(ctrl->devices().at(size_t(index)), d);
                                      seen << QString::number(index);
                                  });
        ctrl->Enumerate();
        // The handler refers to the local list, so it must be gone before this function returns.
        QObject::disconnect(c);
        return seen;
    }
    HidDevicePtr checkOut(int index) {
        HidDevicePtr dev;
        // A null result means the check-out was refused, whatever the reason.
        return ctrl->CheckOutByIndex(dev, index) ? dev : nullptr;
    }
};

// Installed on a controller: runs `act` when the first queued call reaches it (with the first
// scan done, a read thread's hand-over), before the controller runs it. The reader has then
// posted its report and waits for the main thread. `act` returns true to drop the call.
class BeforeHandOver : public QObject {
public:
    explicit BeforeHandOver(std::function<bool()> act) : m_act(std::move(act)) {}
    bool reached = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Queued calls arrive as MetaCall events. Other events, and all calls after the first, go
        // on to the controller as usual.
        if (event->type() != QEvent::MetaCall || reached)
            return QObject::eventFilter(watched, event);
        // Set before `act` runs, so that a queued call arriving while it runs cannot start it a
        // second time.
        reached = true;
        // Returning true makes Qt discard the event, and the controller never sees the call.
        return m_act();
    }

private:
    std::function<bool()> m_act;
};

} // namespace

class TestDeviceController : public QObject {
    Q_OBJECT
private slots:
    void firstScanWaitsForTheEventLoop_data();
    void firstScanWaitsForTheEventLoop();
    void plugLater();
    void unplug_data();
    void unplug();
    void replug_data();
    void replug();
    void checkOut_data();
    void checkOut();
    void deviceThatCannotBeOpened_data();
    void deviceThatCannotBeOpened();
    void noAccessDevice();
    void reportFields_data();
    void reportFields();
    void readerWaitsForTheHandler();
    void failedReadsAreRetriedSilently();
    void handOverDroppedWhenReaderStops_data();
    void handOverDroppedWhenReaderStops();
    void notificationDuringScanIsServedAfterIt_data();
    void notificationDuringScanIsServedAfterIt();
    void writerOutlivesTheObject_data();
    void writerOutlivesTheObject();
};

void TestDeviceController::firstScanWaitsForTheEventLoop_data() {
    QTest::addColumn<int>("modules");
    QTest::addColumn<bool>("other");
    QTest::newRow("nothing attached") << 0 << false;
    QTest::newRow("one module") << 1 << false;
    QTest::newRow("two modules around another device") << 2 << true;
}

void TestDeviceController::firstScanWaitsForTheEventLoop() {
    QFETCH(int, modules);
    QFETCH(bool, other);
    Fixture f;
    // Without notifications from the plugs, the single change expected below can come only from
    // the posted first scan.
    f.backend.setNotifications(false);
    for (int i = 0; i < modules; ++i) {
        f.backend.plugModule();
        if (other && i == 0)
            f.backend.plugOther(0x046D, 0xC077);
    }
    // The modules are plugged in already, yet the list stays empty until the event loop runs.
    QVERIFY(f.ctrl->devices().empty());
    QVERIFY(f.events.isEmpty());
    f.pump();
    QCOMPARE(f.events, QStringList{"change"}); // also when nothing was found
    QStringList expected;
    for (const HidDeviceInfo& info : f.backend.pluggedDevices())
        expected << QString::fromStdString(info.instanceId);
    QCOMPARE(f.listedIds(), expected); // the system's order
    for (const HidDevicePtr& d : f.ctrl->devices()) {
        QVERIFY(d->IsPluggedIn());
        QVERIFY(!d->IsCheckedOut());
        QCOMPARE(d->Attributes().VendorID, d->info().vendorId);
        QCOMPARE(d->Attributes().ProductID, d->info().productId);
        // One byte of report ID and 64 bytes of data.
        QCOMPARE(d->Caps().OutputReportByteLength, 65);
        QCOMPARE(d->Caps().InputReportByteLength, 65);
    }
    QCOMPARE(f.enumerated().size(), expected.size());

    // Enumeration stops when a handler says so.
    int calls = 0;
    QObject::connect(f.ctrl.get(), &DeviceController::enumerate,
                     [&](const HidDevicePtr&, int, bool* carryOn) {
                         ++calls;
                         *carryOn = false;
                     });
    f.ctrl->Enumerate();
    // One call when anything is listed, none for an empty list.
    QCOMPARE(calls, std::min(1, int(expected.size())));
}

void TestDeviceController::plugLater() {
    Fixture f;
    f.pump();
    const auto a = f.backend.plugModule();
    QCOMPARE(f.events, QStringList{"change"}); // the notification is posted, not direct
    f.pump();
    QCOMPARE(f.events, QStringList({"change", "change"}));
    const auto b = f.backend.plugModule();
    f.pump();
    QCOMPARE(f.listedIds(), QStringList({f.id(a), f.id(b)}));
    // A scan that changes nothing raises nothing.
    f.ctrl->requestScan();
    // One change each for the first scan and the two plugs, and none for the scan just requested,
    // which runs directly without a pump.
    QCOMPARE(f.events.size(), 3);
    QCOMPARE(f.backend.openCount(), 2); // listed devices are not opened again
}

void TestDeviceController::unplug_data() {
    QTest::addColumn<bool>("checkedOut");
    QTest::newRow("in use") << true;
    QTest::newRow("not in use") << false;
}

void TestDeviceController::unplug() {
    QFETCH(bool, checkedOut);
    Fixture f;
    const auto a = f.backend.plugModule();
    const auto b = f.backend.plugModule();
    f.pump();
    // Kept by the test, so the object can still be examined once the controller has dropped it
    // from the list.
    const HidDevicePtr devA = f.ctrl->devices().at(0);
    if (checkedOut)
        QVERIFY(f.checkOut(0));
    // Read while the module is still plugged in, as the check needs the ID it had before.
    const QString idA = f.id(a);
    f.events.clear();

    // Holding the notification back lets the reader find the loss first. The later scan must still
    // raise the unplug, and just once.
    f.backend.setNotifications(false);
    f.backend.unplug(a);
    if (checkedOut) // its reader notices before any scan
        QTRY_VERIFY(devA->readFailedGone());
    f.backend.notifyDevicesChanged();
    f.pump();
    QCOMPARE(f.events, QStringList({"unplug " + idA, "change"}));
    QVERIFY(!devA->IsPluggedIn());
    QVERIFY(!devA->isOpen());
    QCOMPARE(devA->Caps().OutputReportByteLength, 0);
    // A device in use keeps its entry, and so its index, after it has gone. One that is not in use
    // is removed.
    QCOMPARE(f.listedIds(), checkedOut ? QStringList({idA, f.id(b)}) : QStringList{f.id(b)});
    // The entry kept for the missing device is skipped, but it still counts: the second module
    // remains number 1. Without it, that module moves to 0.
    QCOMPARE(f.enumerated(), QStringList{checkedOut ? "1" : "0"});

    // A kept object counts as gone in every later scan, without a second unplug.
    f.events.clear();
    f.ctrl->requestScan();
    f.ctrl->requestScan();
    // While a dead entry is in the list, each of the two scans raises a change. With no such entry
    // they find nothing new and stay silent.
    QCOMPARE(f.events, checkedOut ? QStringList({"change", "change"}) : QStringList());
}

void TestDeviceController::replug_data() {
    QTest::addColumn<bool>("scanBetween");
    QTest::addColumn<bool>("samePath");
    QTest::newRow("scan between, new path") << true << false;
    QTest::newRow("scan between, path reused") << true << true;
    // The hardest case: the scan finds a device at the same path as before, and only the instance
    // ID tells that it is another connection.
    QTest::newRow("no scan between, path reused") << false << true;
}

void TestDeviceController::replug() {
    QFETCH(bool, scanBetween);
    QFETCH(bool, samePath);
    Fixture f;
    const auto module = f.backend.plugModule();
    f.pump();
    const HidDevicePtr old = f.checkOut(0);
    QVERIFY(old);
    const QString oldSerial = old->SerialNumber();
    const std::string oldPath = f.backend.pathOf(module);
    const QString oldId = f.id(module);

    // Keeps the second device within reach until the end of the test, while it occupies the old
    // path.
    std::shared_ptr<ModuleSimulator> keeper;
    f.backend.unplug(module);
    // Without this pump the notifications of the unplug and the plug are both still waiting, and
    // the first scan to run already sees the module back.
    if (scanBetween)
        f.pump();
    if (!samePath)
        keeper = f.backend.plugOther(0x1234, 0x5678); // takes the freed node
    // A new serial shows which connection an object took its data from: the old object must keep
    // the old one.
    module->setIdentity("M", "P", "new serial");
    f.backend.plug(module);
    f.pump();
    // Checks the setup itself: the path was reused exactly in the rows that ask for it.
    QCOMPARE(f.backend.pathOf(module) == oldPath, samePath);

    const QString newId = f.id(module);
    QVERIFY(newId != oldId);
    QCOMPARE(f.events.count("unplug " + oldId), 1);
    // The old entry stays first because it is checked out, and the new connection gets an entry of
    // its own at the end.
    QCOMPARE(f.listedIds().first(), oldId);
    QCOMPARE(f.listedIds().last(), newId);
    QVERIFY(!old->IsPluggedIn());
    QVERIFY(old->IsCheckedOut());
    const int newIndex = f.listedIds().size() - 1;
    const HidDevicePtr fresh = f.checkOut(newIndex);
    QVERIFY(fresh && fresh != old);
    QCOMPARE(fresh->SerialNumber(), QString("new serial"));
    QCOMPARE(old->SerialNumber(), oldSerial); // kept by the old object
    // Index 0 is the old, dead entry, which enumeration must leave out.
    QVERIFY(!f.enumerated().contains("0"));
}

void TestDeviceController::checkOut_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("twice");
    QTest::addColumn<bool>("ok");
    QTest::newRow("valid") << 1 << false << true;
    QTest::newRow("negative") << -1 << false << false;
    // Two modules are plugged in, so the valid indexes are 0 and 1.
    QTest::newRow("past the end") << 2 << false << false;
    QTest::newRow("already checked out") << 0 << true << false;
}

void TestDeviceController::checkOut() {
    QFETCH(int, index);
    QFETCH(bool, twice);
    QFETCH(bool, ok);
    Fixture f;
    f.backend.plugModule();
    f.backend.plugModule();
    f.pump();
    // The returned pointer is dropped at once, yet the device stays checked out: letting go of a
    // pointer does not give it back.
    if (twice)
        QVERIFY(f.checkOut(index));
    // Starts out non-null, so a refused check-out has to clear it to pass the check below.
    HidDevicePtr dev = f.ctrl->devices().front(); // overwritten in any case
    QCOMPARE(f.ctrl->CheckOutByIndex(dev, index), ok);
    QCOMPARE(bool(dev), ok);
    if (ok) {
        QCOMPARE(dev, f.ctrl->devices().at(size_t(index)));
        QVERIFY(dev->IsCheckedOut());
    }
}

void TestDeviceController::deviceThatCannotBeOpened_data() {
    QTest::addColumn<bool>("handled");
    QTest::addColumn<bool>("retry");
    QTest::newRow("handled: skipped without a message") << true << false;
    QTest::newRow("not handled: skipped with a warning") << false << false;
    QTest::newRow("retried once: listed") << true << true;
}

void TestDeviceController::deviceThatCannotBeOpened() {
    QFETCH(bool, handled);
    QFETCH(bool, retry);
    // The fixture is not used here because its own error handler marks every failure as handled,
    // which would hide the unhandled case.
    SimulatedBackend backend;
    backend.setNotifications(false);
    const auto a = backend.plugModule();
    const auto bad = backend.plugModule();
    const auto c = backend.plugModule();
    // The bad device sits between two good ones, so the scan has to carry on past it and keep the
    // order.
    bad->setOpenMode(SimOpenMode::CannotOpen);
    DeviceController ctrl(backend);
    QStringList errors;
    QObject::connect(&ctrl, &DeviceController::deviceCreateError,
                     [&](const HidDeviceInfo& info, bool* h, bool* r) {
                         // Both flags must arrive false, so a handler that does nothing gets the
                         // warning and no retry.
                         QVERIFY(!*h && !*r);
                         errors << QString::fromStdString(info.instanceId);
                         *h = handled;
                         // The device is repaired before the retry is asked for, so the second
                         // attempt succeeds and one error is recorded. The size check limits the
                         // retry to the first failure.
                         if (retry && errors.size() == 1) {
                             bad->setOpenMode(SimOpenMode::Normal);
                             *r = true;
                         }
                     });
    // With the error handled, any warning at all fails the test. Otherwise the warning is
    // required, since ignoreMessage also fails the test when the expected message never comes.
    if (handled)
        QTest::failOnWarning(QRegularExpression(".*"));
    else
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be opened"));
    QCoreApplication::processEvents();
    QCOMPARE(errors, QStringList{QString::fromStdString(backend.instanceIdOf(bad))});
    QStringList listed;
    for (const HidDevicePtr& d : ctrl.devices())
        listed << QString::fromStdString(d->info().instanceId);
    QStringList expected{QString::fromStdString(backend.instanceIdOf(a))};
    if (retry)
        expected << QString::fromStdString(backend.instanceIdOf(bad));
    expected << QString::fromStdString(backend.instanceIdOf(c));
    QCOMPARE(listed, expected);
}

void TestDeviceController::noAccessDevice() {
    Fixture f;
    // Built by hand because the open mode and identity have to be set before the module is plugged
    // in and scanned.
    const auto module = std::make_shared<ModuleSimulator>();
    module->setOpenMode(SimOpenMode::NoAccess);
    module->setIdentity("Maker", "Module", "42"); // as the enumeration sees them
    f.backend.plug(module);
    f.pump();
    QCOMPARE(f.ctrl->devices().size(), size_t(1));
    const HidDevicePtr dev = f.checkOut(0);
    QVERIFY(dev);
    QCOMPARE(dev->Attributes().VendorID, ModuleVendorId);
    // A device without access is listed and can be checked out, but its report lengths are 0, and
    // its serial is the one from the enumeration.
    QCOMPARE(dev->Caps().OutputReportByteLength, 0);
    QCOMPARE(dev->Caps().InputReportByteLength, 0);
    QCOMPARE(dev->SerialNumber(), QString("42"));
    const Report out(65, 0);
    // Starts at 7 to show that a failed write sets the count to 0 and does not just leave it
    // alone.
    uint32_t written = 7;
    QCOMPARE(dev->WriteFile(out.data(), out.size(), &written, 100ms), HidWriteStatus::Failed);
    QCOMPARE(written, 0u);
    module->sendStatus();
    // Gives a reader, if one had been started by mistake, time to take the report.
    QTest::qWait(250);
    QVERIFY(f.data.empty());
    QCOMPARE(module->pendingInputReports(), size_t(1)); // nobody reads
}

void TestDeviceController::reportFields_data() {
    QTest::addColumn<QByteArray>("raw");
    // 65 bytes of 13 with the first replaced by 0, the report ID.
    QTest::newRow("full report") << QByteArray(65, 13).replace(0, 1, QByteArray(1, 0));
    // The explicit length keeps this a report of four bytes: ID 7 and the data 1, 2, 3.
    QTest::newRow("numbered, short") << QByteArray("\x07\x01\x02\x03", 4);
    QTest::newRow("report ID only") << QByteArray(1, 9);
}

void TestDeviceController::reportFields() {
    QFETCH(QByteArray, raw);
    Fixture f;
    const auto module = f.backend.plugModule();
    f.pump();
    const HidDevicePtr dev = f.checkOut(0);
    module->injectReport(Report(raw.begin(), raw.end()));
    QTRY_COMPARE(f.data.size(), size_t(1));
    QCOMPARE(f.data[0].dev, dev);
    QCOMPARE(f.data[0].reportId, uint8_t(raw[0]));
    // The data begins after the ID and may be empty, as it is for the report of a single byte.
    QCOMPARE(f.data[0].data, Report(raw.begin() + 1, raw.end()));
}

void TestDeviceController::readerWaitsForTheHandler() {
    Fixture f;
    const auto module = f.backend.plugModule();
    f.pump();
    QVERIFY(f.checkOut(0));
    int depth = 0;
    int maxDepth = 0;
    size_t readWhileHandling = 0;
    // Connected after the fixture's own handler and therefore called after it, so f.data already
    // holds the current report: a size of 1 means the first.
    QObject::connect(f.ctrl.get(), &DeviceController::deviceData, [&] {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        if (f.data.size() == 1) {
            // The handler pumps events for a while: no further report may be read meanwhile.
            QEventLoop loop;
            // The nested loop runs 200 ms with four more reports waiting, which is ample time for
            // a reader that did not wait to take them.
            QTimer::singleShot(200, &loop, &QEventLoop::quit);
            loop.exec();
            readWhileHandling = module->sentReports().size();
        }
        --depth;
    });
    for (uint8_t i = 1; i <= 5; ++i)
        module->injectReport({0, i});
    QTRY_COMPARE(f.data.size(), size_t(5));
    // One report had left the module by the end of the nested loop, the one being handled.
    QCOMPARE(readWhileHandling, size_t(1));
    // A depth of 2 would mean that a report was delivered from inside the handler of another.
    QCOMPARE(maxDepth, 1);
    for (uint8_t i = 0; i < 5; ++i)
        QCOMPARE(f.data[i].data, Report{uint8_t(i + 1)});
}

void TestDeviceController::failedReadsAreRetriedSilently() {
    Fixture f;
    const auto module = f.backend.plugModule();
    f.pump();
    const HidDevicePtr dev = f.checkOut(0);
    // The device stays plugged in and just its reads fail, which must not be taken for an unplug.
    module->setReadFails(true);
    module->sendStatus();
    QTest::qWait(250);
    QVERIFY(f.data.empty());
    QVERIFY(!dev->readFailedGone());
    module->setReadFails(false);
    // The report sent during the failures is still queued and arrives once reads work again.
    QTRY_COMPARE(f.data.size(), size_t(1));
    f.ctrl->requestScan();
    QVERIFY(dev->IsPluggedIn());
    QCOMPARE(f.events, QStringList{"change"});
}

void TestDeviceController::handOverDroppedWhenReaderStops_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("controller destroyed") << "destroy";
    QTest::newRow("readers stopped") << "stop";
    QTest::newRow("device found gone") << "unplug";
}

void TestDeviceController::handOverDroppedWhenReaderStops() {
    QFETCH(QString, how);
    Fixture f;
    const auto module = f.backend.plugModule();
    f.pump();
    QVERIFY(f.checkOut(0));
    // The reader reads the report, posts it and waits; when the posted call reaches the main
    // thread, the reader is stopped before the controller takes the report.
    BeforeHandOver hook([&] {
        // Both branches act from inside the filter and then let the posted call go on, so the
        // controller itself has to recognise that its reader was stopped in the meantime.
        if (how == "stop") {
            f.ctrl->stopReaders();
            // A second report, which nobody may read now that the readers are stopped.
            module->injectReport(Report(65, 0));
        } else if (how == "unplug") {
            // The scan is requested directly, so the device is found gone before the posted call
            // is run, not by a later notification.
            f.backend.setNotifications(false);
            f.backend.unplug(module);
            f.ctrl->requestScan();
        }
        return how == "destroy"; // the controller goes below, not inside its own event
    });
    // Installed after the first scan and the check-out, so the first queued call it meets is the
    // reader's hand-over.
    f.ctrl->installEventFilter(&hook);
    module->injectReport(Report(65, 0));
    QTRY_VERIFY(hook.reached);
    if (how == "destroy")
        f.ctrl.reset(); // with its reader waiting: must not wait for the main thread
    f.pump();
    // Leaves time for a late delivery before checking that none came.
    QTest::qWait(150);
    QVERIFY(f.data.empty());
}

void TestDeviceController::notificationDuringScanIsServedAfterIt_data() {
    QTest::addColumn<QString>("signal");
    QTest::newRow("device change") << "change";
    QTest::newRow("device unplug") << "unplug";
    QTest::newRow("creation error") << "error";
}

void TestDeviceController::notificationDuringScanIsServedAfterIt() {
    QFETCH(QString, signal);
    Fixture f;
    const auto a = f.backend.plugModule();
    // Not plugged in yet: just the "error" row needs it, and the first scan should pass without an
    // error.
    const auto bad = std::make_shared<ModuleSimulator>();
    bad->setOpenMode(SimOpenMode::CannotOpen);
    f.pump();

    // The first time the signal comes, its handler plugs in a device and pumps events.
    std::shared_ptr<ModuleSimulator> late;
    // The guard on `late` lets this run once, as the extra scan raises signals again and would
    // otherwise plug in devices without end.
    const auto plugAndPump = [&] {
        if (late)
            return;
        late = f.backend.plugModule();
        // Delivers the new device's notification while the controller is still inside the signal
        // of its current scan.
        f.pump();
    };
    if (signal == "change")
        QObject::connect(f.ctrl.get(), &DeviceController::deviceChange, plugAndPump);
    else if (signal == "unplug")
        QObject::connect(f.ctrl.get(), &DeviceController::deviceUnplug, plugAndPump);
    else
        QObject::connect(f.ctrl.get(), &DeviceController::deviceCreateError, plugAndPump);

    // Counted after the first scan, so just the scans caused below are measured.
    const int scansBefore = f.backend.enumerateCount();
    if (signal == "unplug")
        f.backend.unplug(a);
    else if (signal == "error")
        f.backend.plug(bad);
    else
        f.backend.plugModule();
    f.pump();
    QVERIFY(late);
    // One scan for the event that starts the case and one for the late device. A single scan would
    // mean the notification was lost, and a third would be a needless repeat.
    QCOMPARE(f.backend.enumerateCount() - scansBefore, 2); // one more scan, exactly
    QCOMPARE(f.listedIds().last(), f.id(late));
}

void TestDeviceController::writerOutlivesTheObject_data() {
    QTest::addColumn<bool>("unplugged");
    QTest::newRow("device unplugged") << true;
    QTest::newRow("controller and object destroyed") << false;
}

// A write still blocked in the device when its object is closed or destroyed is not waited for:
// the writer thread keeps its own copy and its handle, and ends by itself once the write returns.
void TestDeviceController::writerOutlivesTheObject() {
    QFETCH(bool, unplugged);
    Fixture f;
    const auto module = f.backend.plugModule();
    f.pump();
    // Taken before the check-out, so the final count is reached only when the reader thread has
    // ended as well as the writer.
    const int threadsBefore = ThreadCount();
    HidDevicePtr dev = f.checkOut(0);
    // Long enough that a loaded machine still finds the first write hanging at the second.
    module->setWriteStall(1000ms);
    Report out(65, 0);
    out[1] = CmdLamp;
    // The caller gives up after 50 ms, but the write goes on in the device for the rest of its
    // 1000 ms.
    QCOMPARE(dev->WriteFile(out.data(), out.size(), nullptr, 50ms), HidWriteStatus::TimedOut);
    out[1] = CmdRelay; // the report handed over is a copy
    // Just one write can be under way: while the first hangs, a second is refused and not queued.
    QCOMPARE(dev->WriteFile(out.data(), out.size(), nullptr, 50ms), HidWriteStatus::Busy);
    QElapsedTimer took;
    took.start();
    if (unplugged) {
        f.backend.unplug(module);
        f.pump();
        QVERIFY(!dev->IsPluggedIn());
        // Once the device is gone the answer is Failed, not Busy, even with the first write
        // possibly still hanging.
        QCOMPARE(dev->WriteFile(out.data(), out.size(), nullptr, 50ms), HidWriteStatus::Failed);
    } else {
        // The controller and the test both let go of the object, so nothing but the writer
        // thread's own copy is left.
        f.ctrl.reset();
        dev.reset();
    }
    QVERIFY2(took.elapsed() < 800, // not waited for: the stall lasts 1000 ms
             qPrintable(QString::number(took.elapsed())));
    // A pulled plug fails the write, nothing worse; otherwise the module takes the first report.
    QTRY_COMPARE(ThreadCount(), threadsBefore);
    // The lamp command is what the buffer held at the first write. A relay command here would mean
    // the writer used the caller's buffer after it was changed.
    Report lamp(65, 0);
    lamp[1] = CmdLamp;
    QCOMPARE(module->writtenReports(),
             unplugged ? std::vector<Report>{} : std::vector<Report>{lamp});
}

// Creates a core application without a GUI, which the posted scans, notifications and hand-overs
// need for their event loop.
QTEST_GUILESS_MAIN(TestDeviceController)
#include "tst_devicecontroller.moc"
