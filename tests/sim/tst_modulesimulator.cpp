// The simulated module's firmware and its backend: what the controller and the exchange tests
// rely on when they talk to it.
#include "Commands.h"
#include "DeviceWatcher.h"
#include "PayloadBlocks.h"
#include "SimulatedBackend.h"
#include "StatusReport.h"

#include <QSignalSpy>
#include <QTest>

#include <array>
#include <chrono>
#include <cstring>
#include <thread>

using namespace std::chrono_literals;
using Report = ModuleSimulator::Report;

namespace {

// Builds a report of OutReportSize bytes, zero-filled: byte 0 stays 0, byte 1 is the command, the
// payload follows from byte 2. Unused payload bytes therefore reach the module as zeros. The
// payload may hold at most OutReportSize - 2 bytes.
Report outReport(uint8_t command, const QByteArray& payload = {}) {
    Report r(OutReportSize, 0);
    r[1] = command;
    std::memcpy(r.data() + 2, payload.constData(), size_t(payload.size()));
    return r;
}

// One simulated module plugged into a backend, with a connection opened on it.
struct Rig {
    // Members are destroyed in reverse order, so the connection goes first, then this reference to
    // the module, and the backend last.
    SimulatedBackend backend;
    std::shared_ptr<ModuleSimulator> module = std::make_shared<ModuleSimulator>();
    std::unique_ptr<HidConnection> connection;

    // Drift is switched off so that readings repeat exactly and can be compared with fixed
    // numbers. The module has to be plugged in before open(), which takes its entry from the
    // backend's device list.
    Rig() {
        module->setMeasurementDrift(false);
        backend.setNotifications(false);
        backend.plug(module);
        connection = backend.open(backend.pluggedDevices().front()).connection;
    }

    // Writes the command and returns the answer's report bytes (empty when none came).
    Report exchange(uint8_t command, const QByteArray& payload = {}) {
        const Report out = outReport(command, payload);
        // A complete write returns the full length, byte 0 included. On a failed or partial write
        // there is no answer to wait for, so the empty report comes back at once.
        if (connection->write(out.data(), out.size()) != int(out.size()))
            return {};
        // This takes the oldest queued report, whatever caused it. A test that leaves reports
        // unread gets those first, not the answer to its own command.
        return read(1000);
    }
    Report read(int timeoutMs) {
        // Parentheses matter: Report(65) is a buffer of 65 bytes, while Report{65} would be a
        // single byte of that value.
        Report in(65);
        const int n = connection->read(in.data(), in.size(), timeoutMs);
        // A failed read (-1) and a read of nothing both end up as an empty report. A test that
        // must see the failure itself calls connection->read() directly.
        in.resize(size_t(std::max(n, 0)));
        return in;
    }
    TStatusReport status(uint8_t command, const QByteArray& payload = {}) {
        const Report in = exchange(command, payload);
        // Byte 0 is skipped because the TStatusReport layout starts after it. An answer of another
        // length yields a default-constructed status rather than an error, so it is the caller's
        // comparisons that fail.
        return in.size() == 65 ? TStatusReport::fromBytes(in.data() + 1) : TStatusReport();
    }
};

// The bytes are copied, so a temporary such as the result of toBytes() may be passed in.
template <size_t N> QByteArray bytes(const std::array<uint8_t, N>& a) {
    return QByteArray(reinterpret_cast<const char*>(a.data()), int(N));
}

} // namespace

// Each test builds its own Rig or backend, so nothing carries over from one test to the next and
// their order does not matter. A slot ending in _data supplies the rows for the test of the same
// name.
class TestModuleSimulator : public QObject {
    Q_OBJECT
private slots:
    void everyCommandIsAnswered_data();
    void everyCommandIsAnswered();
    void switchedOutputs_data();
    void switchedOutputs();
    void settingsAreStored();
    void shuntBlocks_data();
    void shuntBlocks();
    void currentFollowsOutputsAndCoefficient();
    void measurementsDrift();
    void portCounterCountsRisingEdges();
    void silentModuleTakesReportsButNeverAnswers();
    void answerDelay_data();
    void answerDelay();
    void writeFaults();
    void readFailureKeepsDevice();
    void injectedReportsArriveAsGiven();
    void unsolicitedStatusReports();
    void historyKeepsTheRecentReports();
    void fullInputQueueDropsTheNewest();
    void identityAndReportLengths();
    void backendPathsIdsAndOrder();
    void backendOpenModes_data();
    void backendOpenModes();
    void unplugWakesBlockedReadAndOldHandlesStayGone();
    void watcherIsNotifiedAsynchronously();
};

void TestModuleSimulator::everyCommandIsAnswered_data() {
    QTest::addColumn<int>("command");
    // The list type is spelled out because the command constants and the literal 0xEE differ in
    // type and would not deduce to one. 0xEE stands for a command without a name here: it must be
    // answered like the others.
    for (int c : std::initializer_list<int>{CmdStatus, Cmd24Volt, CmdLamp, CmdSettings, CmdRelay,
                                            CmdWakeRelay, CmdWake24V, CmdWakeRS232, CmdWakeLamp,
                                            CmdWriteCoef, CmdWriteShunt, 0xEE})
        QTest::addRow("%d", c) << c;
}

void TestModuleSimulator::everyCommandIsAnswered() {
    QFETCH(int, command);
    Rig rig;
    const Report in = rig.exchange(uint8_t(command));
    QCOMPARE(in.size(), size_t(65));
    QCOMPARE(in[0], uint8_t(0));
    // TStatusReport offsets count from the byte after byte 0, hence the 1 + here and in the tests
    // below. An answer to a command carries the mark value in both mark fields; compare
    // unsolicitedStatusReports, where the end mark differs.
    QCOMPARE(in[1 + TStatusReport::oEndMark], StatusMarkValue);
    QCOMPARE(in[1 + TStatusReport::oStatusMark], StatusMarkValue);
    QCOMPARE(rig.module->writtenReports().size(), size_t(1));
    // The history holds the report exactly as written, leading zero byte included.
    QCOMPARE(rig.module->writtenReports().front(), outReport(uint8_t(command)));
    QCOMPARE(rig.module->sentReports().size(), size_t(1));
}

void TestModuleSimulator::switchedOutputs_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("offset");
    QTest::newRow("relay") << int(CmdRelay) << int(TStatusReport::oRelayState);
    QTest::newRow("24 V") << int(Cmd24Volt) << int(TStatusReport::oOut24VState);
    QTest::newRow("lamp") << int(CmdLamp) << int(TStatusReport::oLampState);
    QTest::newRow("wake relay") << int(CmdWakeRelay) << int(TStatusReport::oWakeRelay);
    QTest::newRow("wake 24 V") << int(CmdWake24V) << int(TStatusReport::oWake24V);
    QTest::newRow("wake RS-232") << int(CmdWakeRS232) << int(TStatusReport::oWakeRS232);
    QTest::newRow("wake lamp") << int(CmdWakeLamp) << int(TStatusReport::oWakeLamp);
}

// Switches on, asks again, then switches off. The offset column ties each command to the one
// status byte it must change.
void TestModuleSimulator::switchedOutputs() {
    QFETCH(int, command);
    QFETCH(int, offset);
    Rig rig;
    // at() checks the index, so a missing answer fails the test instead of reading past the end of
    // an empty report.
    QCOMPARE(rig.exchange(uint8_t(command), QByteArray(1, 1)).at(size_t(1 + offset)), 1);
    // A separate status request shows that the module kept the state and did not merely echo the
    // command's payload.
    QCOMPARE(rig.exchange(CmdStatus).at(size_t(1 + offset)), 1);
    QCOMPARE(rig.exchange(uint8_t(command), QByteArray(1, 0)).at(size_t(1 + offset)), 0);
}

void TestModuleSimulator::settingsAreStored() {
    Rig rig;
    TSettingsBlock s;
    s.BaudRate = -115200; // top bit set: stored as sent
    s.RunHours = 1, s.RunMinutes = 2, s.RunSeconds = 3;
    // The six time fields all hold different values, so swapped bytes would show. 200 is above 127
    // and would turn negative if the byte were taken as signed.
    s.SleepHours = 200, s.SleepMinutes = 5, s.SleepSeconds = 6;
    // 40000 is above 32767, so a threshold squeezed into a signed 16-bit number would not come
    // back unchanged.
    s.ModbusAddress = 44, s.SleepMode = 1, s.VoltageThreshold = 40000;
    const TStatusReport r = rig.status(CmdSettings, bytes(s.toBytes()));
    QCOMPARE(r.BaudRate, -115200);
    QCOMPARE(r.RunHours, 1);
    QCOMPARE(r.RunMinutes, 2);
    QCOMPARE(r.RunSeconds, 3);
    QCOMPARE(r.SleepHours, 200);
    QCOMPARE(r.SleepMinutes, 5);
    QCOMPARE(r.SleepSeconds, 6);
    QCOMPARE(r.ModbusAddress, 44);
    QCOMPARE(r.SleepMode, 1);
    QCOMPARE(r.VoltageThreshold, 40000);
    QCOMPARE(r.CurrentCoef, 1000); // untouched
}

// Both rows send the same block with coefficient 1234. Only CmdWriteCoef may store it; after
// CmdWriteShunt the module still reports its initial 1000. The other two fields are stored by
// either command.
void TestModuleSimulator::shuntBlocks_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("expectedCoef");
    QTest::newRow("write shunt keeps the coefficient") << int(CmdWriteShunt) << 1000;
    QTest::newRow("write coefficient") << int(CmdWriteCoef) << 1234;
}

void TestModuleSimulator::shuntBlocks() {
    QFETCH(int, command);
    QFETCH(int, expectedCoef);
    Rig rig;
    TShuntBlock b;
    b.CurrentCoef = 1234;
    b.ShuntCurrentMax = 1.5f;
    b.ShuntResistance = 0.002f;
    const TStatusReport r = rig.status(uint8_t(command), bytes(b.toBytes()));
    QCOMPARE(int(r.CurrentCoef), expectedCoef);
    QCOMPARE(r.ShuntCurrentMax, 1.5f);
    QCOMPARE(r.ShuntResistance, 0.002f);
}

void TestModuleSimulator::currentFollowsOutputsAndCoefficient() {
    Rig rig;
    const int idle = rig.status(CmdStatus).Current;
    const int relay = rig.status(CmdRelay, QByteArray(1, 1)).Current;
    // The relay is still on from the previous request, so this reading covers both loads together.
    const int both = rig.status(Cmd24Volt, QByteArray(1, 1)).Current;
    QVERIFY(idle > 0);
    QVERIFY(relay > idle);
    QVERIFY(both > relay);
    TShuntBlock b;
    // The coefficient counts in thousandths: going from the initial 1000 to 2000 doubles the
    // reported current.
    b.CurrentCoef = 2000;
    b.ShuntCurrentMax = 75;
    b.ShuntResistance = 0.001f;
    const int doubled = rig.status(CmdWriteCoef, bytes(b.toBytes())).Current;
    // One unit of tolerance covers rounding, since "both" is already a whole number. A load of
    // 10.4 reads 10, and doubled it may read 21 instead of 20.
    QVERIFY(qAbs(doubled - 2 * both) <= 1);
    QCOMPARE(rig.module->status().Current, uint16_t(doubled));

    // A set load replaces the outputs' load and is still scaled by the coefficient.
    rig.module->setLoadCurrent(900);
    // 900 * 2000 / 1000 = 1800.
    QCOMPARE(rig.status(CmdStatus).Current, 1800);
    // A negative value removes the set load, and the current follows the outputs again.
    rig.module->setLoadCurrent(-1);
    QCOMPARE(rig.status(CmdStatus).Current, doubled);
}

void TestModuleSimulator::measurementsDrift() {
    Rig rig;
    rig.module->setMeasurementDrift(true);
    QSet<int> voltages;
    // Each turn is a fresh exchange. With 40 samples it is very unlikely that a drifting voltage
    // gives the same number every time, which the size check after the loop relies on.
    for (int i = 0; i < 40; ++i) {
        const TStatusReport r = rig.status(CmdStatus);
        QVERIFY(qAbs(r.Voltage - 12500) <= 100);
        QVERIFY(qAbs(r.SupplyVoltage - 12000) <= 100);
        // The outputs do not change in this test, so the current may stray from the module's own
        // status by no more than 2.
        QVERIFY(qAbs(r.Current - rig.module->status().Current) <= 2);
        voltages.insert(r.Voltage);
    }
    QVERIFY(voltages.size() > 1);
}

void TestModuleSimulator::portCounterCountsRisingEdges() {
    Rig rig;
    // Starting from low, the input rises at the 1st, 4th and 7th value, which gives 3. The
    // repeated true and the repeated false count nothing, and the last value leaves the input
    // high.
    for (bool level : {true, true, false, true, false, false, true})
        rig.module->setInput1(level);
    const TStatusReport r = rig.status(CmdStatus);
    QCOMPARE(r.PortCounter, 3);
    QCOMPARE(r.Input1State, 1);
    rig.module->setInput2(true);
    QCOMPARE(rig.status(CmdStatus).Input2State, 1);
}

void TestModuleSimulator::silentModuleTakesReportsButNeverAnswers() {
    Rig rig;
    rig.module->setSilent(true);
    const Report out = outReport(CmdRelay, QByteArray(1, 1));
    // Silence is not a write error: the report is accepted in full and recorded in the history,
    // only the answer is absent.
    QCOMPARE(rig.connection->write(out.data(), out.size()), 65);
    QVERIFY(rig.read(50).empty());
    QCOMPARE(rig.module->writtenReports().size(), size_t(1));
    QCOMPARE(rig.module->status().RelayState, 0); // not executed either
}

void TestModuleSimulator::answerDelay_data() {
    QTest::addColumn<int>("delayUs");
    QTest::newRow("200 us") << 200;
    QTest::newRow("40 ms") << 40000;
}

void TestModuleSimulator::answerDelay() {
    QFETCH(int, delayUs);
    Rig rig;
    rig.module->setAnswerDelay(std::chrono::microseconds(delayUs));
    const Report out = outReport(CmdStatus);
    // The clock starts before the write, so the delay is covered wherever the module spends it.
    // Only the lower bound is checked exactly; the upper one is the 1000 ms limit of the read,
    // which leaves room for a busy machine.
    const auto written = std::chrono::steady_clock::now();
    rig.connection->write(out.data(), out.size());
    QCOMPARE(rig.read(1000).size(), size_t(65));
    QVERIFY(std::chrono::steady_clock::now() - written >= std::chrono::microseconds(delayUs));
}

void TestModuleSimulator::writeFaults() {
    Rig rig;
    const Report out = outReport(CmdStatus);
    rig.module->setWriteFails(true);
    // A failed write returns -1 but leaves the device present, and the report is not recorded.
    // isGone() is what tells this case from an unplug.
    QCOMPARE(rig.connection->write(out.data(), out.size()), -1);
    QVERIFY(!rig.connection->isGone());
    QVERIFY(rig.module->writtenReports().empty());

    rig.module->setWriteFails(false);
    // The stall holds up write() itself, unlike the answer delay, which holds up the report coming
    // back.
    rig.module->setWriteStall(60ms);
    const auto start = std::chrono::steady_clock::now();
    QCOMPARE(rig.connection->write(out.data(), out.size()), 65);
    QVERIFY(std::chrono::steady_clock::now() - start >= 60ms);
    // A wait of 0 ms is enough because the report is already recorded when write() returns.
    QVERIFY(rig.module->waitForWrittenReports(1, 0ms));
    rig.module->clearWrittenReports();
    QVERIFY(rig.module->writtenReports().empty());
}

void TestModuleSimulator::readFailureKeepsDevice() {
    Rig rig;
    // The report is queued before reads start to fail, so the test can show that a failed read
    // does not consume it.
    rig.module->sendStatus();
    rig.module->setReadFails(true);
    Report in(65);
    QCOMPARE(rig.connection->read(in.data(), in.size(), 100), -1);
    QVERIFY(!rig.connection->isGone());
    rig.module->setReadFails(false);
    QCOMPARE(rig.read(100).size(), size_t(65)); // the report waited
}

// A module polled for days keeps only its recent reports; the counts and the waits go on.
void TestModuleSimulator::historyKeepsTheRecentReports() {
    Rig rig;
    const size_t total = ModuleSimulator::HistoryLimit + 10;
    for (size_t i = 0; i < total; ++i) {
        // The first payload byte numbers the reports so that the ends of the history can be
        // recognised. Taking i modulo 251 keeps the number within one byte.
        const Report out = outReport(CmdStatus, QByteArray(1, char(i % 251)));
        QCOMPARE(rig.connection->write(out.data(), out.size()), 65);
        // Each answer is taken at once; otherwise the input queue would fill up and drop answers.
        QCOMPARE(rig.read(1000).size(), size_t(65));
    }
    QCOMPARE(rig.module->writtenCount(), total);
    QCOMPARE(rig.module->sentCount(), total);
    // The waits compare with the running counts, not with the size of the history, so they still
    // succeed for totals above HistoryLimit.
    QVERIFY(rig.module->waitForWrittenReports(total, 0ms));
    QVERIFY(rig.module->waitForSentReports(total, 0ms));
    const auto written = rig.module->writtenReports();
    QCOMPARE(written.size(), ModuleSimulator::HistoryLimit);
    QCOMPARE(rig.module->sentReports().size(), ModuleSimulator::HistoryLimit);
    // Oldest first, ending with the last one written.
    QCOMPARE(written.front(), outReport(CmdStatus, QByteArray(1, char(10 % 251))));
    // The total is 10 above the limit, so reports 0 to 9 have fallen out: the front is number 10
    // and the back is number total - 1.
    QCOMPARE(written.back(), outReport(CmdStatus, QByteArray(1, char((total - 1) % 251))));
    rig.module->clearWrittenReports();
    // Clearing resets the count as well as the list, so a later wait counts from zero again.
    QCOMPARE(rig.module->writtenCount(), size_t(0));
    QVERIFY(!rig.module->waitForWrittenReports(1, 0ms));
}

// As the system's queue of a HID device: a reader that is away misses what came once the queue
// was full, and the queue never grows past its limit.
void TestModuleSimulator::fullInputQueueDropsTheNewest() {
    Rig rig;
    const size_t extra = 5;
    for (size_t i = 0; i < ModuleSimulator::InputQueueLimit + extra; ++i)
        rig.module->injectReport({uint8_t(i)});
    QCOMPARE(rig.module->pendingInputReports(), ModuleSimulator::InputQueueLimit);
    QCOMPARE(rig.module->droppedInputReports(), extra);
    // An answer queued meanwhile is dropped too.
    const Report status = outReport(CmdStatus);
    // The write succeeds although its answer finds no room: a full input queue does not affect the
    // output direction.
    QCOMPARE(rig.connection->write(status.data(), status.size()), 65);
    QCOMPARE(rig.module->droppedInputReports(), extra + 1);
    // The queue gives back the first InputQueueLimit reports in order, which shows that the later
    // ones were dropped and nothing older was overwritten.
    for (size_t i = 0; i < ModuleSimulator::InputQueueLimit; ++i)
        QCOMPARE(rig.read(100), Report{uint8_t(i)});
    QCOMPARE(rig.read(50).size(), size_t(0));
    // Room again: the next answer comes.
    QCOMPARE(rig.connection->write(status.data(), status.size()), 65);
    QCOMPARE(rig.read(1000).size(), size_t(65));
}

void TestModuleSimulator::injectedReportsArriveAsGiven() {
    Rig rig;
    const Report shortOne{7, 1, 2, 3};
    const Report longOne(129, 0x5A);
    rig.module->injectReport(shortOne);
    rig.module->injectReport(longOne);
    // A delayed report does not block the queue: the answer to a command written afterwards
    // overtakes it.
    rig.module->injectReport({1}, 30ms); // later than the answer below
    QCOMPARE(rig.read(100), shortOne);
    QCOMPARE(rig.read(100), Report(65, 0x5A)); // cut to the buffer, as a HID read is
    QVERIFY(rig.module->waitForSentReports(2, 0ms));
    const Report status = outReport(CmdStatus);
    rig.connection->write(status.data(), status.size());
    // The length also shows that the cut report left nothing behind: its remaining 129 - 65 = 64
    // bytes would have been read here instead.
    QCOMPARE(rig.read(100).size(), size_t(65));
    QCOMPARE(rig.read(1000), Report{1});
    QCOMPARE(rig.module->pendingInputReports(), size_t(0));
    // Injected reports count as sent: the short one, the long one, the answer and the delayed one.
    QCOMPARE(rig.module->sentReports().size(), size_t(4));
}

void TestModuleSimulator::unsolicitedStatusReports() {
    Rig rig;
    // The second argument arrives as the end mark, so these reports have a valid status mark but
    // an end mark of 0.
    rig.module->setUnsolicitedStatus(10ms, 0);
    int reports = 0;
    const auto end = std::chrono::steady_clock::now() + 300ms;
    while (std::chrono::steady_clock::now() < end) {
        const Report in = rig.read(50);
        // An empty read only means that nothing came within 50 ms; the loop goes on until its own
        // time is up.
        if (in.empty())
            continue;
        QCOMPARE(in[1 + TStatusReport::oStatusMark], StatusMarkValue);
        QCOMPARE(in[1 + TStatusReport::oEndMark], 0);
        ++reports;
    }
    // A period of 10 ms would allow about 30 reports in 300 ms. Asking for only 3 keeps the test
    // stable on a slow machine.
    QVERIFY2(reports >= 3, qPrintable(QString::number(reports)));
    // A zero period stops the sending. Reports already queued are still delivered, so they are
    // drained before the 50 ms of silence, five former periods, can prove the stop.
    rig.module->setUnsolicitedStatus(0us);
    while (!rig.read(0).empty()) {
    }
    QVERIFY(rig.read(50).empty());
}

void TestModuleSimulator::identityAndReportLengths() {
    Rig rig;
    QVERIFY(!rig.connection->manufacturer().isEmpty());
    QVERIFY(!rig.connection->serialNumber().isEmpty());
    QCOMPARE(rig.connection->inputReportLength(), 65);
    QCOMPARE(rig.connection->outputReportLength(), 65);
    rig.module->setIdentity("М", "П", "С");
    // The connection was opened before the change, so the strings are read from the module at each
    // call, not stored at opening.
    QCOMPARE(rig.connection->product(), QString("П"));
    rig.module->setStringsMissing(true);
    QVERIFY(rig.connection->manufacturer().isEmpty());
    QVERIFY(rig.connection->product().isEmpty());
    QVERIFY(rig.connection->serialNumber().isEmpty());
    // The input length comes first, then the output length.
    rig.module->setReportLengths(65, 129);
    QCOMPARE(rig.connection->outputReportLength(), 129);
}

void TestModuleSimulator::backendPathsIdsAndOrder() {
    SimulatedBackend backend;
    backend.setNotifications(false);
    const auto a = backend.plugModule();
    // The same vendor with another product id: enumerate() lists it too, so picking out the module
    // is left to the caller.
    const auto other = backend.plugOther(ModuleVendorId, 0x0001);
    const auto b = backend.plugModule();
    std::vector<HidDeviceInfo> list = backend.enumerate();
    QCOMPARE(list.size(), size_t(3));
    QCOMPARE(list[0].path, std::string("sim/hidraw0"));
    QCOMPARE(list[1].productId, 0x0001);
    QCOMPARE(list[2].path, std::string("sim/hidraw2"));
    QCOMPARE(list[2].vendorId, ModuleVendorId);
    QCOMPARE(list[2].productId, ModuleProductId);
    QCOMPARE(list[2].manufacturer, b->manufacturer());

    // The system reuses a freed node for the next device, under a new instance.
    const std::string oldId = backend.instanceIdOf(a);
    QVERIFY(backend.unplug(a));
    // The second unplug finds nothing to remove and reports that with false.
    QVERIFY(!backend.unplug(a));
    backend.plug(a);
    list = backend.enumerate();
    // The list follows the order of plugging in, not the path: the module comes last although its
    // node number is the lowest.
    QCOMPARE(list.back().path, std::string("sim/hidraw0"));
    QVERIFY(list.back().instanceId != oldId);
    backend.plug(b, ModuleVendorId, ModuleProductId,
                 "sim/hidraw0"); // re-plug of b under a path in use
    QCOMPARE(backend.pathOf(b), std::string("sim/hidraw0"));
    // The re-plug replaced b's earlier entry; otherwise there would be four. Two devices now share
    // one path.
    QCOMPARE(backend.enumerate().size(), size_t(3));
    // The three calls are the two stored in "list" and the one just above. Another enumerate()
    // before this line changes the expected number.
    QCOMPARE(backend.enumerateCount(), 3);
    backend.unplugAll();
    QVERIFY(backend.enumerate().empty());
    Q_UNUSED(other);
}

void TestModuleSimulator::backendOpenModes_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("error");
    QTest::newRow("normal") << int(SimOpenMode::Normal) << int(HidOpenError::None);
    QTest::newRow("cannot open") << int(SimOpenMode::CannotOpen) << int(HidOpenError::CannotOpen);
    QTest::newRow("no access") << int(SimOpenMode::NoAccess) << int(HidOpenError::NoAccess);
}

void TestModuleSimulator::backendOpenModes() {
    QFETCH(int, mode);
    QFETCH(int, error);
    SimulatedBackend backend;
    const auto module = backend.plugModule();
    // The mode belongs to the module and takes effect at the next open(), so it is set after
    // plugging in and before opening.
    module->setOpenMode(SimOpenMode(mode));
    const HidOpenResult r = backend.open(backend.pluggedDevices().front());
    QCOMPARE(int(r.error), error);
    QCOMPARE(bool(r.connection), error == int(HidOpenError::None));
    // Refused attempts are counted too.
    QCOMPARE(backend.openCount(), 1);
}

void TestModuleSimulator::unplugWakesBlockedReadAndOldHandlesStayGone() {
    Rig rig;
    int n = 0;
    std::thread reader([&] {
        Report in(65);
        // A negative timeout waits without limit, so only a report or the unplug can end this
        // read.
        n = rig.connection->read(in.data(), in.size(), -1); // blocks until something happens
    });
    // Gives the thread time to enter the read, so that the unplug meets a call that is already
    // blocked.
    std::this_thread::sleep_for(30ms);
    rig.backend.unplug(rig.module);
    // The join must come before n is looked at: n is a plain int written by the other thread.
    reader.join();
    QCOMPARE(n, -1);
    QVERIFY(rig.connection->isGone());

    // The same module plugged in again is a new device: the old handle stays dead.
    rig.backend.plug(rig.module);
    rig.module->sendStatus();
    const Report out = outReport(CmdStatus);
    QCOMPARE(rig.connection->write(out.data(), out.size()), -1);
    // Only a connection opened after the re-plug reaches the module, even though it is the same
    // object as before.
    auto fresh = rig.backend.open(rig.backend.pluggedDevices().front()).connection;
    QCOMPARE(fresh->write(out.data(), out.size()), 65);
    QVERIFY(!fresh->isGone());
}

void TestModuleSimulator::watcherIsNotifiedAsynchronously() {
    SimulatedBackend backend;
    std::unique_ptr<DeviceWatcher> watcher = backend.createWatcher();
    QSignalSpy spy(watcher.get(), &DeviceWatcher::devicesChanged);
    const auto module = backend.plugModule();
    QCOMPARE(spy.count(), 0); // posted, like a system broadcast
    // QTRY_COMPARE runs the event loop while it waits, which is what delivers the posted
    // notification.
    QTRY_COMPARE(spy.count(), 1);
    backend.unplug(module);
    QTRY_COMPARE(spy.count(), 2);
    backend.setNotifications(false);
    backend.plugModule();
    // Would deliver a notification if one had been posted; the unchanged count shows that none
    // was.
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 2);
    watcher.reset();
    backend.notifyDevicesChanged(); // no watcher left: nothing happens
    QCoreApplication::processEvents();
}

// No widgets are used, so a QCoreApplication is enough. It is still needed, because the watcher's
// notifications go through the event loop.
QTEST_GUILESS_MAIN(TestModuleSimulator)
#include "tst_modulesimulator.moc"
