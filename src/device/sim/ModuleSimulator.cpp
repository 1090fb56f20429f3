/*
 * Simulates a HID load module in memory: write takes a command report, applies it to m_state and
 * queues a status report, which read later hands to the host. Waiting reports sit in m_input in
 * order of due time, so answers, injected reports and timed ones take the same route. One mutex
 * guards the state, and one condition variable serves blocked reads and the waitFor methods. A
 * host calls attach first and passes the generation it returns to read and write, which fail once
 * that generation is no longer the attached one. The fault setters make those two calls fail,
 * stall or go unanswered.
 */
#include "ModuleSimulator.h"

#include "Commands.h"
#include "PayloadBlocks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>

namespace {

// Load of each output in mA at the nominal coefficient; the module draws a little by itself.
constexpr int IdleCurrent = 18;
constexpr int RelayCurrent = 140;
constexpr int Out24VCurrent = 310;
constexpr int LampCurrent = 85;
constexpr int NominalCoef = 1000;

// What the module measures: the load (a set one, or the switched outputs'), scaled by its
// calibration coefficient.
uint16_t loadCurrent(const TStatusReport& r, int setLoad, int jitter) {
    // A negative setLoad means no load was set, so 0 is a real load of nothing. Relay and lamp on
    // give 18 + 140 + 85 = 243 mA; an output counts only when its state is exactly 1.
    const int load = setLoad >= 0 ? setLoad
                                  : IdleCurrent + (r.RelayState == 1 ? RelayCurrent : 0) +
                                        (r.Out24VState == 1 ? Out24VCurrent : 0) +
                                        (r.LampState == 1 ? LampCurrent : 0);
    // Multiplying before dividing keeps the fraction of the coefficient: 243 mA at 1100 gives
    // 267300 / 1000 = 267, where 1100 / 1000 first would give 1. The clamp stops a small load with
    // negative jitter from wrapping: 0 - 2 becomes 0, not 65534.
    return uint16_t(std::clamp(load * int(r.CurrentCoef) / NominalCoef + jitter, 0, 65535));
}

} // namespace

ModuleSimulator::ModuleSimulator() {
    m_state.BaudRate = 9600;
    m_state.RunHours = 0;
    m_state.RunMinutes = 30;
    m_state.RunSeconds = 0;
    m_state.SleepHours = 2;
    m_state.SleepMinutes = 0;
    m_state.SleepSeconds = 0;
    m_state.UsbState = 1;
    m_state.ModbusAddress = 1;
    m_state.SleepMode = 0;
    m_state.Voltage = 12500;
    m_state.VoltageThreshold = 10500;
    m_state.SupplyVoltage = 12000;
    // At the nominal coefficient the load is reported unscaled.
    m_state.CurrentCoef = NominalCoef;
    m_state.ShuntCurrentMax = 75.0f;
    m_state.ShuntResistance = 0.001f;
    m_manufacturer = QStringLiteral("KORL Devices");
    m_product = QStringLiteral("KORL load timer");
    m_serialNumber = QStringLiteral("000001");
}

// ---- firmware state ----

TStatusReport ModuleSimulator::status() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    TStatusReport r = m_state;
    // Current is worked out on the copy at each call, so a Current passed to setStatus does not
    // show here. Drift and jitter are left out, which keeps the result repeatable.
    r.Current = loadCurrent(r, m_loadCurrent, 0);
    return r;
}

void ModuleSimulator::setStatus(const TStatusReport& status) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Replaces the whole state but not m_input1, so the next setInput1 still compares with the
    // level it was last given.
    m_state = status;
}

void ModuleSimulator::setInput1(bool active) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counts rising edges only: from inactive, the calls true, true, false, true add 2.
    if (active && !m_input1)
        ++m_state.PortCounter;
    m_input1 = active;
    m_state.Input1State = active ? 1 : 0;
}

void ModuleSimulator::setInput2(bool active) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state.Input2State = active ? 1 : 0;
}

void ModuleSimulator::setMeasurementDrift(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_drift = on;
    // The walks restart from zero whether drift goes on or off; when off, statusReportLocked then
    // adds nothing to the voltages.
    m_voltageDrift = m_supplyDrift = 0;
}

void ModuleSimulator::setLoadCurrent(int milliamperes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loadCurrent = milliamperes;
}

// ---- identity ----

void ModuleSimulator::setIdentity(const QString& manufacturer, const QString& product,
                                  const QString& serialNumber) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_manufacturer = manufacturer;
    m_product = product;
    m_serialNumber = serialNumber;
}

void ModuleSimulator::setStringsMissing(bool missing) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stringsMissing = missing;
}

QString ModuleSimulator::manufacturer() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The stored string is kept, so it comes back when setStringsMissing(false) is called.
    return m_stringsMissing ? QString() : m_manufacturer;
}

QString ModuleSimulator::product() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stringsMissing ? QString() : m_product;
}

QString ModuleSimulator::serialNumber() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stringsMissing ? QString() : m_serialNumber;
}

// ---- faults ----

void ModuleSimulator::setSilent(bool silent) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent = silent;
}

void ModuleSimulator::setAnswerDelay(std::chrono::microseconds delay) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answerDelay = delay;
}

void ModuleSimulator::setWriteStall(std::chrono::milliseconds stall) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_writeStall = stall;
}

bool ModuleSimulator::waitForStalledWrite(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Looks at the stalls in progress, not at past ones: a write whose stall has already ended
    // does not satisfy the wait.
    return m_cv.wait_for(lock, timeout, [&] { return m_stalledWrites > 0; });
}

void ModuleSimulator::setWriteFails(bool fails) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_writeFails = fails;
}

void ModuleSimulator::setIgnoredCommand(uint8_t command) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ignoredCommand = command;
}

void ModuleSimulator::setUnplugAfterWrites(int writes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counts down in write. With 2, the first write is answered and the second pulls the plug; 0
    // or less leaves the device attached.
    m_writesBeforeUnplug = writes;
}

void ModuleSimulator::setReadFails(bool fails) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_readFails = fails;
}

void ModuleSimulator::setOpenMode(SimOpenMode mode) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_openMode = mode;
}

void ModuleSimulator::setReportLengths(int inputLength, int outputLength) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only stored for the two length getters; read and write do not cut or check reports by these
    // values.
    m_inputLength = inputLength;
    m_outputLength = outputLength;
}

void ModuleSimulator::setUnsolicitedStatus(std::chrono::microseconds interval, uint8_t endMark) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_unsolicitedInterval = interval;
        m_unsolicitedEndMark = endMark;
        // The first report is due one full interval from now. An interval of 0 turns the timed
        // reports off, since read tests for a positive one.
        m_nextUnsolicited = Clock::now() + interval;
    }
    m_cv.notify_all(); // a blocked read recomputes when to wake
}

SimOpenMode ModuleSimulator::openMode() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_openMode;
}

int ModuleSimulator::inputReportLength() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_inputLength;
}

int ModuleSimulator::outputReportLength() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_outputLength;
}

// ---- input reports ----

void ModuleSimulator::injectReport(Report raw, std::chrono::microseconds delay) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        queueLocked(std::move(raw), Clock::now() + delay);
    }
    m_cv.notify_all();
}

void ModuleSimulator::sendStatus(uint8_t endMark) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        queueLocked(statusReportLocked(endMark), Clock::now());
    }
    m_cv.notify_all();
}

size_t ModuleSimulator::pendingInputReports() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Includes reports whose due time has not come yet. Timed status reports join the queue only
    // while a read runs.
    return m_input.size();
}

size_t ModuleSimulator::droppedInputReports() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dropped;
}

// ---- records ----

std::vector<ModuleSimulator::Report> ModuleSimulator::writtenReports() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return {m_written.begin(), m_written.end()};
}

size_t ModuleSimulator::writtenCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writtenCount;
}

bool ModuleSimulator::waitForWrittenReports(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Compares the running count, not the size of m_written, which stops growing at HistoryLimit.
    return m_cv.wait_for(lock, timeout, [&] { return m_writtenCount >= count; });
}

void ModuleSimulator::clearWrittenReports() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_written.clear();
    m_writtenCount = 0;
}

std::vector<ModuleSimulator::Report> ModuleSimulator::sentReports() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return {m_sent.begin(), m_sent.end()};
}

size_t ModuleSimulator::sentCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sentCount;
}

bool ModuleSimulator::waitForSentReports(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, timeout, [&] { return m_sentCount >= count; });
}

void ModuleSimulator::clearSentReports() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sent.clear();
    m_sentCount = 0;
}

void ModuleSimulator::recordLocked(std::deque<Report>& history, Report report) {
    // Drops the oldest entry at the limit, so the history holds the latest reports while the
    // separate counters go on.
    if (history.size() >= HistoryLimit)
        history.pop_front();
    history.push_back(std::move(report));
}

// ---- wire side ----

uint64_t ModuleSimulator::attach() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_attached = true;
    // Each attach makes a new generation, so a handle from before a replug stays dead even though
    // the module is attached again.
    return ++m_generation;
}

void ModuleSimulator::detach() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_attached = false;
    }
    m_cv.notify_all(); // blocked reads see the plug pulled at once
}

bool ModuleSimulator::isAttached(uint64_t generation) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return attachedLocked(generation);
}

bool ModuleSimulator::attachedLocked(uint64_t generation) const {
    // The caller must hold m_mutex. read and write use this form because isAttached would lock the
    // same mutex a second time.
    return m_attached && generation == m_generation;
}

int ModuleSimulator::read(uint64_t generation, uint8_t* buf, size_t size, int timeoutMs,
                          bool* gone) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline =
        timeoutMs < 0 ? Clock::time_point::max() : start + std::chrono::milliseconds(timeoutMs);
    // Every wake-up starts the checks afresh, because the shared condition variable also wakes
    // this thread for events that bring it no report.
    for (;;) {
        if (!attachedLocked(generation)) {
            *gone = true;
            return -1;
        }
        // Fails without touching *gone, so the caller can tell an error from an unplugged device.
        if (m_readFails)
            return -1;
        const Clock::time_point now = Clock::now();
        if (m_unsolicitedInterval.count() > 0 && now >= m_nextUnsolicited) {
            // Queued with its scheduled time, not the current one, so it takes its proper place
            // among reports already waiting. With a 10 ms interval, a report due at 100 ms and a
            // reader back at 175 ms, the next due time becomes max(110, 175) = 175.
            queueLocked(statusReportLocked(m_unsolicitedEndMark), m_nextUnsolicited);
            // A reader that was away long gets one report, not a burst of stale ones.
            m_nextUnsolicited = std::max(m_nextUnsolicited + m_unsolicitedInterval, now);
        }
        // Comes before the deadline test, so a timeout of 0 still delivers a report that is
        // already due.
        if (!m_input.empty() && m_input.front().due <= now) {
            Report report = std::move(m_input.front().bytes);
            m_input.pop_front();
            const size_t n = std::min(size, report.size());
            std::memcpy(buf, report.data(), n);
            // The record holds what the reader received: a report longer than the buffer is cut,
            // and its rest is lost.
            report.resize(n);
            recordLocked(m_sent, std::move(report));
            ++m_sentCount;
            m_cv.notify_all(); // waitForSentReports
            return int(n);
        }
        if (now >= deadline)
            return 0;
        // Sleeps until the earliest of the deadline, the first queued report and the next timed
        // one. The wait releases the mutex, so writes and setters can proceed.
        Clock::time_point wake = deadline;
        if (!m_input.empty())
            wake = std::min(wake, m_input.front().due);
        if (m_unsolicitedInterval.count() > 0)
            wake = std::min(wake, m_nextUnsolicited);
        m_cv.wait_until(lock, wake);
    }
}

int ModuleSimulator::write(uint64_t generation, const uint8_t* data, size_t size, bool* gone) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!attachedLocked(generation)) {
        *gone = true;
        return -1;
    }
    if (m_writeFails)
        return -1;
    if (m_writeStall.count() > 0) {
        // The device keeps the write hanging; everything else goes on meanwhile.
        const auto stall = m_writeStall;
        ++m_stalledWrites;
        // Sleeping with the mutex held would block reads, detach and the status calls for the
        // whole stall.
        lock.unlock();
        m_cv.notify_all(); // waitForStalledWrite
        std::this_thread::sleep_for(stall);
        lock.lock();
        --m_stalledWrites;
        // The plug may have been pulled, or pulled and put back, during the unlocked sleep. Such a
        // write is neither recorded nor executed.
        if (!attachedLocked(generation)) {
            *gone = true;
            return -1;
        }
    }
    recordLocked(m_written, Report(data, data + size));
    ++m_writtenCount;
    // The first test keeps a disabled counter of 0 from being decremented. The host still gets
    // size back for the final write and learns of the removal on its next call.
    if (m_writesBeforeUnplug > 0 && --m_writesBeforeUnplug == 0) {
        // Pulled while the report was on its way: taken, never answered.
        m_attached = false;
    } else if (!m_silent && size >= 2) {
        // An ignored command skips only its effect; the status answer still goes out, showing the
        // old state. Code 0 in m_ignoredCommand means nothing is ignored.
        if (data[1] != m_ignoredCommand || m_ignoredCommand == 0)
            executeLocked(data, size);
        // Built after the command ran, so the answer shows its effect. The values are fixed now,
        // and the delay moves only the delivery.
        queueLocked(statusReportLocked(StatusMarkValue), Clock::now() + m_answerDelay);
    }
    lock.unlock();
    // Wakes waitForWrittenReports as well as reads, which may now have an answer to wait for or an
    // unplugged device to report.
    m_cv.notify_all();
    return int(size);
}

void ModuleSimulator::executeLocked(const uint8_t* report, size_t size) {
    // Payload bytes the host did not send read as 0.
    std::array<uint8_t, OutReportSize> r{};
    // Bytes beyond OutReportSize are ignored. Byte 0 is the report ID, byte 1 the command code,
    // and the payload starts at byte 2.
    std::memcpy(r.data(), report, std::min(size, r.size()));
    const uint8_t* p = r.data() + 2;
    // Any nonzero byte becomes 1, the value loadCurrent tests for.
    const uint8_t on = p[0] ? 1 : 0;
    switch (r[1]) {
    case Cmd24Volt:
        m_state.Out24VState = on;
        break;
    case CmdLamp:
        m_state.LampState = on;
        break;
    case CmdRelay:
        m_state.RelayState = on;
        break;
    case CmdWakeRelay:
        m_state.WakeRelay = on;
        break;
    case CmdWake24V:
        m_state.Wake24V = on;
        break;
    case CmdWakeRS232:
        m_state.WakeRS232 = on;
        break;
    case CmdWakeLamp:
        m_state.WakeLamp = on;
        break;
    case CmdSettings: {
        // Copied field by field, so outputs, inputs and measurements keep their values.
        const TSettingsBlock s = TSettingsBlock::fromBytes(p);
        m_state.BaudRate = s.BaudRate;
        m_state.RunHours = s.RunHours;
        m_state.RunMinutes = s.RunMinutes;
        m_state.RunSeconds = s.RunSeconds;
        m_state.SleepHours = s.SleepHours;
        m_state.SleepMinutes = s.SleepMinutes;
        m_state.SleepSeconds = s.SleepSeconds;
        m_state.ModbusAddress = s.ModbusAddress;
        m_state.SleepMode = s.SleepMode;
        m_state.VoltageThreshold = s.VoltageThreshold;
        break;
    }
    case CmdWriteCoef: {
        const TShuntBlock s = TShuntBlock::fromBytes(p);
        // Scales the reported current from the very next status report, the answer to this
        // command.
        m_state.CurrentCoef = s.CurrentCoef;
        m_state.ShuntCurrentMax = s.ShuntCurrentMax;
        m_state.ShuntResistance = s.ShuntResistance;
        break;
    }
    case CmdWriteShunt: {
        // The block also carries a coefficient, which this command leaves unapplied.
        const TShuntBlock s = TShuntBlock::fromBytes(p);
        m_state.ShuntCurrentMax = s.ShuntCurrentMax;
        m_state.ShuntResistance = s.ShuntResistance;
        break;
    }
    default: // CmdStatus and unknown codes change nothing
        break;
    }
}

ModuleSimulator::Report ModuleSimulator::statusReportLocked(uint8_t endMark) {
    // Works on a copy: the drift is added to the report while m_state keeps the base voltages.
    TStatusReport r = m_state;
    int jitter = 0;
    if (m_drift) {
        // Bounded random walks for the voltages, a little noise on the current.
        const auto step = [this](int32_t& drift, int limit) {
            // A remainder of 0 to 10 gives a step of -5 to 5. At a limit of 60, a drift of 58 with
            // a step of 5 stops at 60 instead of reaching 63.
            drift = std::clamp<int32_t>(drift + int32_t(m_random() % 11) - 5, -limit, limit);
        };
        step(m_voltageDrift, 60);
        step(m_supplyDrift, 40);
        jitter = int(m_random() % 5) - 2;
    }
    r.Voltage += m_voltageDrift;
    r.SupplyVoltage += m_supplyDrift;
    r.Current = loadCurrent(r, m_loadCurrent, jitter);
    r.EndMark = endMark;
    r.StatusMark = StatusMarkValue;
    const std::array<uint8_t, InReportSize> data = r.toBytes();
    // One byte longer than the status block, for the report ID in front.
    Report report(1 + data.size());
    report[0] = 0; // the module does not number its reports
    std::copy(data.begin(), data.end(), report.begin() + 1);
    return report;
}

void ModuleSimulator::queueLocked(Report bytes, Clock::time_point due) {
    // When the queue is full the new report is discarded and counted; those already waiting stay.
    if (m_input.size() >= InputQueueLimit) {
        ++m_dropped;
        return;
    }
    // upper_bound inserts after entries with the same due time, so equal times leave in the order
    // they came. read relies on the front being the earliest.
    const auto at =
        std::upper_bound(m_input.begin(), m_input.end(), due,
                         [](Clock::time_point t, const Pending& p) { return t < p.due; });
    m_input.insert(at, Pending{due, std::move(bytes)});
}
