// The real backend code against a fake hidapi (FakeHidapi.cpp) and a fake sysfs tree.
#include "Commands.h"
#include "Descriptors.h"
#include "FakeHidapi.h"
#include "HidapiBackend.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <thread>

// These tests run HidapiBackend against a scripted hidapi and a sysfs tree built in a temporary
// directory. A test queues entries, input or failures through the fakehid functions, lays out
// sysfs nodes with plug, and hands the directory's root to the backend. It then checks what
// enumerate, open or the opened connection returns, or what bytes reached the fake. The fake's
// state lives outside the test object, so init resets it before each test. Failures and sysfs
// nodes have to be in place before the backend call that should meet them. The metatype declared
// here lets HidOpenError be a column in a data table.
Q_DECLARE_METATYPE(HidOpenError)

namespace {

const std::string kModulePath = "/dev/hidraw3";

fakehid::Entry moduleEntry() {
    fakehid::Entry entry;
    entry.path = kModulePath;
    entry.vendorId = ModuleVendorId;
    entry.productId = ModuleProductId;
    entry.manufacturer = L"ООО «Фирма»";
    entry.product = L"КОРЛ";
    entry.serialNumber = L"00042";
    return entry;
}

// Builds a counting pattern, so a shifted, swapped or lost byte shows up in a comparison: bytes(3,
// 0x40) gives 40 41 42. Values wrap after 0xff.
std::vector<uint8_t> bytes(int count, uint8_t first) {
    std::vector<uint8_t> result(size_t(count), 0);
    for (int i = 0; i < count; ++i)
        result[size_t(i)] = uint8_t(first + i);
    return result;
}

} // namespace

class TestHidapiBackend : public QObject {
    Q_OBJECT

private:
    // Lays out <root>/sys/class/hidraw/<node>/device -> ../../../devices/<hidName>, holding the
    // report descriptor when one is given, as the kernel does for every hidraw node.
    void plug(const QString& node, const QString& hidName, const QByteArray& descriptor = {}) {
        const QString root = m_sys->path() + "/sys";
        QVERIFY(QDir().mkpath(root + "/devices/" + hidName));
        QVERIFY(QDir().mkpath(root + "/class/hidraw/" + node));
        // An empty descriptor leaves the file out altogether, which is how a test gets a node
        // whose descriptor cannot be read.
        if (!descriptor.isEmpty()) {
            QFile file(root + "/devices/" + hidName + "/report_descriptor");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(descriptor);
        }
        const QString link = root + "/class/hidraw/" + node + "/device";
        // QFile::link does not replace an existing link, so plugging the same node a second time
        // needs the old one removed. On the first call there is nothing to remove and the result
        // is ignored.
        QFile::remove(link);
        // The target is relative to the directory holding the link: three levels up from
        // class/hidraw/<node> is <root>/sys, where devices lies.
        QVERIFY(QFile::link("../../../devices/" + hidName, link));
    }

    // Opens by path alone and drops the error, so a failed open comes back as a null pointer.
    // Callers check it before use. Two calls give two independent connections to the same node.
    std::unique_ptr<HidConnection> openModule(HidapiBackend& backend) {
        HidDeviceInfo info;
        info.path = kModulePath;
        HidOpenResult result = backend.open(info);
        return std::move(result.connection);
    }

    // Root of the fake tree. Replacing it in init deletes the previous test's tree, so no node or
    // descriptor carries over.
    std::unique_ptr<QTemporaryDir> m_sys;

private slots:
    void init() {
        fakehid::reset();
        m_sys = std::make_unique<QTemporaryDir>();
        QVERIFY(m_sys->isValid());
    }

    void enumerateMergesDuplicatePathsAndFillsEverything() {
        plug("hidraw3", "0003:10B4:210C.0007");
        fakehid::addEntry(moduleEntry());
        fakehid::Entry secondUsage = moduleEntry(); // the same node, listed for another usage
        // The differing product name shows which duplicate wins: the first entry listed is kept,
        // and the later one adds no second device.
        secondUsage.product = L"second usage";
        fakehid::addEntry(secondUsage);
        fakehid::Entry other;
        other.path = "/dev/hidraw4"; // no sysfs entry, no strings
        other.vendorId = 0x046D;
        other.productId = 0xC077;
        fakehid::addEntry(other);

        HidapiBackend backend(m_sys->path().toStdString());
        const std::vector<HidDeviceInfo> devices = backend.enumerate();

        QCOMPARE(devices.size(), size_t(2));
        QCOMPARE(devices[0].path, kModulePath);
        QCOMPARE(devices[0].vendorId, ModuleVendorId);
        QCOMPARE(devices[0].productId, ModuleProductId);
        QCOMPARE(devices[0].manufacturer, QString("ООО «Фирма»"));
        QCOMPARE(devices[0].product, QString("КОРЛ"));
        QCOMPARE(devices[0].serialNumber, QString("00042"));
        // The instance ID joins the path and the name of the directory that the sysfs link points
        // to, separated by '#'.
        QCOMPARE(devices[0].instanceId, kModulePath + "#0003:10B4:210C.0007");
        QCOMPARE(devices[1].path, std::string("/dev/hidraw4"));
        QCOMPARE(devices[1].vendorId, uint16_t(0x046D));
        QVERIFY(devices[1].manufacturer.isEmpty());
        QVERIFY(devices[1].serialNumber.isEmpty());
        // Without a sysfs link to follow, the instance ID falls back to the bare path.
        QCOMPARE(devices[1].instanceId, std::string("/dev/hidraw4"));
    }

    void hidLayerThatCannotStartFindsNothing() {
        fakehid::failInit();
        // A device is listed on purpose: the empty results below must come from the failed start,
        // not from an empty bus.
        fakehid::addEntry(moduleEntry());
        QTest::ignoreMessage(QtWarningMsg, "HID layer unavailable, no module can be found: "
                                           "resolve DLL functions: Procedure not found");
        // The ignored message covers one occurrence, so a second warning fails the test. Together
        // with the two scans below this demands that the failure is logged once, not on every
        // scan.
        QTest::failOnWarning(QRegularExpression(".*"));
        HidapiBackend backend(m_sys->path().toStdString());
        QVERIFY(backend.enumerate().empty());
        QVERIFY(backend.enumerate().empty());
        // With initialisation failed, hidapi's enumeration must not even be called.
        QCOMPARE(fakehid::enumerateCalls(), 0);
    }

    void instanceIdChangesWhenTheNodeIsReused() {
        fakehid::addEntry(moduleEntry());
        HidapiBackend backend(m_sys->path().toStdString());

        // The node is laid out after the backend is built, so the link has to be read during the
        // scan rather than in the constructor.
        plug("hidraw3", "0003:10B4:210C.0007");
        const std::vector<HidDeviceInfo> before = backend.enumerate();
        plug("hidraw3", "0003:10B4:210C.0008"); // unplugged and plugged again between scans
        const std::vector<HidDeviceInfo> after = backend.enumerate();

        QCOMPARE(before.size(), size_t(1));
        QCOMPARE(after.size(), size_t(1));
        QCOMPARE(after[0].path, before[0].path);
        // The path is the same both times, so the sysfs name, ending in .0007 and then .0008, is
        // all that tells the two devices apart.
        QVERIFY(after[0].instanceId != before[0].instanceId);
    }

    void stringsAreReadFromTheDevice() {
        fakehid::addEntry(moduleEntry());
        fakehid::Entry bare;
        bare.path = "/dev/hidraw5";
        fakehid::addEntry(bare);
        HidapiBackend backend(m_sys->path().toStdString());

        const std::unique_ptr<HidConnection> module = openModule(backend);
        QVERIFY(module);
        QCOMPARE(module->manufacturer(), QString("ООО «Фирма»"));
        QCOMPARE(module->product(), QString("КОРЛ"));
        QCOMPARE(module->serialNumber(), QString("00042"));

        HidDeviceInfo bareInfo;
        // Just the path is filled in, so the strings checked below cannot have been copied from
        // the caller's info. This device has none, and they must read as empty without making the
        // open fail.
        bareInfo.path = bare.path;
        const HidOpenResult opened = backend.open(bareInfo);
        QVERIFY(opened.connection);
        QVERIFY(opened.connection->manufacturer().isEmpty());
        QVERIFY(opened.connection->product().isEmpty());
        QVERIFY(opened.connection->serialNumber().isEmpty());
    }

    void reportLengthsComeFromTheDescriptor_data() {
        QTest::addColumn<QByteArray>("descriptor");
        QTest::addColumn<int>("input");
        QTest::addColumn<int>("output");
        // Lengths include one byte for the report ID, even when the device does not number its
        // reports: 64 data bytes give 65, and 128 give 129.
        QTest::newRow("module") << descriptors::vendor64() << 65 << 65;
        QTest::newRow("long output") << descriptors::vendorLongOutput() << 65 << 129;
        // A missing descriptor and an unreadable one both fall back to 65 bytes each way, so the
        // module can still be opened and used.
        QTest::newRow("no descriptor file") << QByteArray() << 65 << 65;
        QTest::newRow("garbage") << QByteArray::fromHex("ffffff") << 65 << 65;
    }

    void reportLengthsComeFromTheDescriptor() {
        QFETCH(QByteArray, descriptor);
        QFETCH(int, input);
        QFETCH(int, output);
        plug("hidraw3", "0003:10B4:210C.0007", descriptor);
        HidapiBackend backend(m_sys->path().toStdString());

        const std::unique_ptr<HidConnection> module = openModule(backend);
        QVERIFY(module);
        QCOMPARE(module->inputReportLength(), input);
        QCOMPARE(module->outputReportLength(), output);
    }

    void openFailureIsTyped_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<HidOpenError>("expected");
        // The two permission errors form a type of their own; the other errno values in this table
        // map to the general CannotOpen.
        QTest::newRow("permission") << EACCES << HidOpenError::NoAccess;
        QTest::newRow("not permitted") << EPERM << HidOpenError::NoAccess;
        QTest::newRow("gone") << ENOENT << HidOpenError::CannotOpen;
        QTest::newRow("not hidraw") << ENOTTY << HidOpenError::CannotOpen;
    }

    void openFailureIsTyped() {
        QFETCH(int, error);
        QFETCH(HidOpenError, expected);
        fakehid::failOpen(kModulePath, error);
        HidapiBackend backend(m_sys->path().toStdString());

        HidDeviceInfo info;
        info.path = kModulePath;
        const HidOpenResult result = backend.open(info);
        QCOMPARE(result.error, expected);
        QVERIFY(!result.connection);
    }

    void writeSendsTheReportAsGiven_data() {
        QTest::addColumn<QByteArray>("descriptor");
        QTest::addColumn<int>("handed");
        QTest::addColumn<int>("sent");
        QTest::newRow("module, whole report") << descriptors::vendor64() << 65 << 65;
        // Being short does not by itself cause padding: 10 bytes go out as 10 although the
        // descriptor gives 65. In the next row 65 bytes are filled up to the 129 of the longer
        // output report.
        QTest::newRow("module, short report") << descriptors::vendor64() << 10 << 10;
        QTest::newRow("long output, padded") << descriptors::vendorLongOutput() << 65 << 129;
        QTest::newRow("long output, whole") << descriptors::vendorLongOutput() << 129 << 129;
    }

    void writeSendsTheReportAsGiven() {
        QFETCH(QByteArray, descriptor);
        QFETCH(int, handed);
        QFETCH(int, sent);
        plug("hidraw3", "0003:10B4:210C.0007", descriptor);
        HidapiBackend backend(m_sys->path().toStdString());
        const std::unique_ptr<HidConnection> module = openModule(backend);
        QVERIFY(module);

        // Starting at 0x40 keeps the data non-zero up to the longest report here (129 bytes end at
        // 0xc0), so it cannot be mistaken for the zero padding.
        std::vector<uint8_t> report = bytes(handed, 0x40);
        report[0] = 0;  // report ID
        report[1] = 13; // CmdStatus
        // The result counts the caller's bytes, not those sent: in the padded row it is 65 while
        // 129 reach the device.
        QCOMPARE(module->write(report.data(), report.size()), handed);

        const std::vector<std::vector<uint8_t>> written = fakehid::writes(kModulePath);
        QCOMPARE(written.size(), size_t(1));
        // The size is checked first because the comparisons below index into the written report up
        // to the handed length.
        QCOMPARE(written[0].size(), size_t(sent));
        QVERIFY(std::equal(report.begin(), report.end(), written[0].begin()));
        // When nothing was padded this range is empty and the check holds trivially.
        QVERIFY(std::all_of(written[0].begin() + handed, written[0].end(),
                            [](uint8_t b) { return b == 0; }));
        QVERIFY(!module->isGone());
    }

    void readDeliversReportIdThenData() {
        plug("hidraw3", "0003:10B4:210C.0007", descriptors::vendor64());
        HidapiBackend backend(m_sys->path().toStdString());
        const std::unique_ptr<HidConnection> module = openModule(backend);
        QVERIFY(module);

        uint8_t buffer[65] = {};
        // A time-out is 0 and not -1, so a caller can tell a quiet device from a failed one.
        QCOMPARE(module->read(buffer, sizeof buffer, 1), 0); // time-out

        const std::vector<uint8_t> report = bytes(64, 1); // hidapi gives the data alone
        fakehid::pushInput(kModulePath, report);
        // The connection puts a zero ID in front of the data, so 64 bytes from hidapi become 65,
        // the same layout that write takes.
        QCOMPARE(module->read(buffer, sizeof buffer, 1000), 65);
        QCOMPARE(buffer[0], uint8_t(0));
        QVERIFY(std::equal(report.begin(), report.end(), buffer + 1));

        fakehid::pushInput(kModulePath, bytes(10, 0x80)); // a short report
        // The result follows the bytes that arrived, 10 plus the ID, and is not rounded up to the
        // full report length.
        QCOMPARE(module->read(buffer, sizeof buffer, 1000), 11);
        QCOMPARE(buffer[0], uint8_t(0));
        QCOMPARE(buffer[1], uint8_t(0x80));
        QVERIFY(!module->isGone());
    }

    void readOfNumberedReportKeepsItsId() {
        // Report 1: 8 bytes in; report 2: 16 bytes in and out.
        plug("hidraw3", "0003:10B4:210C.0007",
             QByteArray::fromHex("0600ff0901a1018501750895080902810285029510090281020903"
                                 "9102c0"));
        HidapiBackend backend(m_sys->path().toStdString());
        const std::unique_ptr<HidConnection> module = openModule(backend);
        QVERIFY(module);
        // The longest input report decides: report 2 has 16 data bytes plus its ID, although
        // report 1 needs just 9.
        QCOMPARE(module->inputReportLength(), 17);

        std::vector<uint8_t> report = bytes(9, 0x10);
        report[0] = 1; // hidapi puts the report ID first for numbered reports
        fakehid::pushInput(kModulePath, report);
        uint8_t buffer[17] = {};
        // The ID is already in the data, so no zero byte is added: 1 ID and 8 data bytes stay 9.
        // Adding one here would shift the whole report.
        QCOMPARE(module->read(buffer, sizeof buffer, 1000), 9);
        QVERIFY(std::equal(report.begin(), report.end(), buffer));
    }

    void failureMarksGoneOnlyWhenTheDeviceIsGone_data() {
        QTest::addColumn<bool>("reading");
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("gone");
        QTest::newRow("read, removed node") << true << EIO << true;
        QTest::newRow("read, no device") << true << ENODEV << true;
        // An error of 0 stands for a read that fails without a reason in errno, and it counts as
        // the device being gone.
        QTest::newRow("read, hang-up without errno") << true << 0 << true;
        // An interrupted read, like the stalled and timed-out writes below, fails the call but
        // leaves the connection usable, so isGone must stay false.
        QTest::newRow("read, interrupted") << true << EINTR << false;
        QTest::newRow("write, no device") << false << ENODEV << true;
        QTest::newRow("write, stalled") << false << EPIPE << false;
        QTest::newRow("write, timed out") << false << ETIMEDOUT << false;
    }

    void failureMarksGoneOnlyWhenTheDeviceIsGone() {
        QFETCH(bool, reading);
        QFETCH(int, error);
        QFETCH(bool, gone);
        HidapiBackend backend(m_sys->path().toStdString());
        const std::unique_ptr<HidConnection> module = openModule(backend);
        QVERIFY(module);

        uint8_t buffer[65] = {};
        errno = EINVAL; // whatever an earlier call left behind must not count
        if (reading) {
            // The failure is armed after the open, so it strikes the transfer and not the opening.
            fakehid::failNextRead(kModulePath, error);
            QCOMPARE(module->read(buffer, sizeof buffer, 1000), -1);
        } else {
            fakehid::failNextWrite(kModulePath, error);
            QCOMPARE(module->write(buffer, sizeof buffer), -1);
        }
        QCOMPARE(module->isGone(), gone);
    }

    // The controller opens a device twice: its reader must not wait for a write that hangs in
    // the device on the other handle.
    void readCompletesWhileAWriteIsBlockedOnTheOtherHandle() {
        plug("hidraw3", "0003:10B4:210C.0007", descriptors::vendor64());
        // Held by pointer so that the backend can be destroyed before its connections at the end
        // of the test.
        auto backend = std::make_unique<HidapiBackend>(m_sys->path().toStdString());
        std::shared_ptr<HidConnection> reader = openModule(*backend);
        std::shared_ptr<HidConnection> writer = openModule(*backend);
        QVERIFY(reader && writer);
        QCOMPARE(fakehid::openHandles(), 2);

        // Must come before the worker starts, otherwise its write could finish before there is
        // anything to hold.
        fakehid::holdWrites(true);
        // A plain int is enough: the worker writes it, and this thread reads it after join, which
        // orders the two accesses.
        int written = 0;
        // The worker owns the writer handle until it is joined below.
        std::thread worker([writer, &written] {
            std::vector<uint8_t> report(65, 0);
            written = writer->write(report.data(), report.size());
        });
        // The result is kept and checked after the join. A failing QVERIFY returns at once, and
        // destroying a thread that is still joinable terminates the program.
        const bool held = fakehid::waitForHeldWrite(5000);

        fakehid::pushInput(kModulePath, bytes(64, 1));
        uint8_t buffer[65] = {};
        // Runs while the write is still held. If both handles shared a lock, this read could not
        // complete until holdWrites(false), which comes after it.
        const int read = reader->read(buffer, sizeof buffer, 5000);

        // The release has to precede the join, or the join would wait for a write that cannot end.
        fakehid::holdWrites(false);
        worker.join();
        QVERIFY(held);
        QCOMPARE(read, 65);
        QCOMPARE(written, 65);

        // The handles close with their connections, and hidapi itself is never shut down.
        backend.reset();
        reader.reset();
        // The worker's copy of this pointer went with its thread, so this drops the last reference
        // and closes the second handle.
        writer.reset();
        QCOMPARE(fakehid::openHandles(), 0);
        QCOMPARE(fakehid::exitCalls(), 0);
    }
};

QTEST_GUILESS_MAIN(TestHidapiBackend)
#include "tst_hidapibackend.moc"
