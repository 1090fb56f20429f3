#include "ModuleLink.h"

#include "Commands.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace {
// A report bigger than this is no status report of ours; the buffer takes any real one.
constexpr size_t ReadBufferSize = 1024;
// Reads that fail while the device is still there are retried after this pause.
constexpr std::chrono::milliseconds FailedReadPause{10};
// A device that keeps sending is not drained for ever.
constexpr int MaxDrainedReports = 10000;
} // namespace

std::unique_ptr<ModuleLink> ModuleLink::open(HidBackend& backend, const HidDeviceInfo& info,
                                             HidOpenError* error, LinkTiming timing,
                                             std::shared_ptr<HidWritePool> pool) {
    HidOpenResult reader = backend.open(info);
    if (reader.error != HidOpenError::None) {
        *error = reader.error;
        return nullptr;
    }
    HidOpenResult writer = backend.open(info);
    if (writer.error != HidOpenError::None) {
        *error = writer.error;
        return nullptr;
    }
    *error = HidOpenError::None;
    return std::make_unique<ModuleLink>(std::move(reader.connection), std::move(writer.connection),
                                        timing, std::move(pool));
}

ModuleLink::ModuleLink(std::unique_ptr<HidConnection> reader, std::unique_ptr<HidConnection> writer,
                       LinkTiming timing, std::shared_ptr<HidWritePool> pool)
    : m_reader(std::move(reader)),
      m_writer(pool ? std::make_unique<HidWriter>(std::move(writer), std::move(pool))
                    : std::make_unique<HidWriter>(std::move(writer))),
      m_timing(timing) {}

// The writer goes first: it joins an idle thread and lets one stuck in the device go on its own.
ModuleLink::~ModuleLink() = default;

int ModuleLink::drain() {
    std::vector<uint8_t> buf(ReadBufferSize);
    int count = 0;
    while (count < MaxDrainedReports && m_reader->read(buf.data(), buf.size(), 0) > 0)
        ++count;
    return count;
}

std::vector<uint8_t> ModuleLink::outReport(uint8_t command, const uint8_t* payload,
                                           size_t length) const {
    length = std::min<size_t>(length, MaxPayload);
    // The report as the module takes it: ID 0, command, payload, zeros up to the declared length
    // (65 when the device declares nothing usable; the connection pads longer declared lengths).
    const int declared = m_reader->outputReportLength();
    const int outLength = declared >= 2 && declared <= OutReportSize ? declared : OutReportSize;
    std::vector<uint8_t> report(size_t(OutReportSize), 0);
    report[1] = command;
    if (length > 0)
        std::memcpy(report.data() + 2, payload, length);
    report.resize(size_t(outLength));
    return report;
}

LinkError ModuleLink::writeError(HidWriteStatus status) {
    switch (status) {
    case HidWriteStatus::Written:
        return LinkError::None;
    case HidWriteStatus::TimedOut:
    case HidWriteStatus::Busy: // the previous write still hangs in the device
        return LinkError::WriteTimedOut;
    case HidWriteStatus::Failed:
        break;
    }
    // The write has ended, so the connection is free to ask.
    if (m_writer->withConnection([](HidConnection& c) { return c.isGone(); }))
        m_writeGone = true;
    return isGone() ? LinkError::Gone : LinkError::WriteFailed;
}

LinkError ModuleLink::write(uint8_t command, const uint8_t* payload, size_t length) {
    if (isGone())
        return LinkError::Gone;
    const std::vector<uint8_t> report = outReport(command, payload, length);
    return writeError(m_writer->write(report.data(), report.size(), m_timing.writeLimit, nullptr));
}

LinkError ModuleLink::readAnswer(TStatusReport* answer) {
    return readAnswerUntil(answer, std::chrono::steady_clock::now() + m_timing.answerLimit);
}

LinkError ModuleLink::readAnswerUntil(TStatusReport* answer,
                                      std::chrono::steady_clock::time_point deadline) {
    using Clock = std::chrono::steady_clock;
    std::vector<uint8_t> buf(ReadBufferSize);
    // Past the deadline what is already waiting is still read (an answer that came in time but
    // was not read at once); only reads that wait are over.
    int lateReads = 0;
    for (;;) {
        const Clock::time_point now = Clock::now();
        const auto left =
            deadline > now ? std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now)
                           : std::chrono::milliseconds(0);
        const int n = m_reader->read(buf.data(), buf.size(), int(left.count()));
        if (n < 0) {
            if (m_reader->isGone())
                return LinkError::Gone;
            if (left.count() <= 0)
                return LinkError::NoAnswer;
            std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(FailedReadPause, left));
            continue;
        }
        if (n == 0) {
            if (Clock::now() >= deadline)
                return LinkError::NoAnswer;
            continue;
        }
        if (n >= 2) {
            // Byte 0 is the report ID; the data bytes behind it, the rest read as 0.
            uint8_t data[InReportSize] = {};
            std::memcpy(data, buf.data() + 1, std::min<size_t>(size_t(n - 1), sizeof data));
            const TStatusReport report = TStatusReport::fromBytes(data);
            if (report.EndMark == StatusMarkValue && report.StatusMark == StatusMarkValue) {
                *answer = report;
                return LinkError::None;
            }
        }
        if (left.count() <= 0 && ++lateReads >= MaxDrainedReports)
            return LinkError::NoAnswer;
    }
}

LinkError ModuleLink::exchange(uint8_t command, TStatusReport* answer, const uint8_t* payload,
                               size_t length) {
    const LinkError error = beginExchange(command, payload, length);
    return error != LinkError::None ? error : endExchange(answer);
}

LinkError ModuleLink::beginExchange(uint8_t command, const uint8_t* payload, size_t length) {
    drain();
    if (isGone())
        return LinkError::Gone;
    const std::vector<uint8_t> report = outReport(command, payload, length);
    m_writeDeadline = std::chrono::steady_clock::now() + m_timing.writeLimit;
    return writeError(m_writer->submit(report.data(), report.size()));
}

LinkError ModuleLink::endExchange(TStatusReport* answer) {
    std::chrono::steady_clock::time_point written;
    const LinkError error =
        writeError(m_writer->waitForSubmitted(m_writeDeadline, nullptr, &written));
    // The answer limit runs from the end of the write, as for exchange(), also for an owner that
    // comes for the answer later: modules that keep one thread waiting time out together.
    return error != LinkError::None ? error
                                    : readAnswerUntil(answer, written + m_timing.answerLimit);
}

QString ModuleLink::manufacturer() {
    return m_reader->manufacturer();
}

QString ModuleLink::product() {
    return m_reader->product();
}

QString ModuleLink::serialNumber() {
    return m_reader->serialNumber();
}

bool ModuleLink::isGone() const {
    return m_reader->isGone() || m_writeGone;
}

QString linkErrorText(LinkError error) {
    switch (error) {
    case LinkError::None:
        return {};
    case LinkError::WriteFailed:
        return QStringLiteral("модуль не принял команду");
    case LinkError::WriteTimedOut:
        return QStringLiteral("запись команды не завершилась за отведённое время");
    case LinkError::NoAnswer:
        return QStringLiteral("модуль не ответил");
    case LinkError::Gone:
        break;
    }
    return QStringLiteral("модуль отключён");
}
