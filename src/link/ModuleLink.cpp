#include "ModuleLink.h"

#include "Commands.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

// The write handle and the one worker thread that writes on it. The owner queues a report with
// a promise and waits on its future with a limit; the worker takes the reports one after
// another, so a report queued behind a write still blocked in the device waits for it. The
// worker is detached and shares the channel (std::shared_ptr): when the link goes, it is told to
// stop and ends after the write it may still be blocked in, closing the handle; it never delays
// the end of the process.
struct ModuleLink::WriteChannel {
    struct Job {
        std::vector<uint8_t> report;
        std::promise<int> done;
    };

    std::mutex mutex;           // guards jobs and stop
    std::condition_variable cv; // wakes the worker for a job or for stop
    std::deque<Job> jobs;
    bool stop = false;
    std::unique_ptr<HidConnection> connection; // written by the worker only, once started
    std::atomic<bool> gone{false};             // set by the worker, read by the owner

    static void run(const std::shared_ptr<WriteChannel>& channel) {
        std::unique_lock<std::mutex> lock(channel->mutex);
        for (;;) {
            channel->cv.wait(lock, [&] { return channel->stop || !channel->jobs.empty(); });
            if (channel->jobs.empty())
                return; // stopped with nothing left to write
            Job job = std::move(channel->jobs.front());
            channel->jobs.pop_front();
            lock.unlock();
            const int written = channel->connection->write(job.report.data(), job.report.size());
            if (written < 0 && channel->connection->isGone())
                channel->gone = true;
            job.done.set_value(written);
            lock.lock();
        }
    }
};

namespace {
// A report bigger than this is no status report of ours; the buffer takes any real one.
constexpr size_t ReadBufferSize = 1024;
// Reads that fail while the device is still there are retried after this pause.
constexpr std::chrono::milliseconds FailedReadPause{10};
// A device that keeps sending is not drained for ever.
constexpr int MaxDrainedReports = 10000;
} // namespace

std::unique_ptr<ModuleLink> ModuleLink::open(HidBackend& backend, const HidDeviceInfo& info,
                                             HidOpenError* error, LinkTiming timing) {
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
                                        timing);
}

ModuleLink::ModuleLink(std::unique_ptr<HidConnection> reader, std::unique_ptr<HidConnection> writer,
                       LinkTiming timing)
    : m_reader(std::move(reader)), m_writer(std::make_shared<WriteChannel>()), m_timing(timing) {
    m_writer->connection = std::move(writer);
    std::thread([channel = m_writer] { WriteChannel::run(channel); }).detach();
}

ModuleLink::~ModuleLink() {
    {
        std::lock_guard<std::mutex> lock(m_writer->mutex);
        m_writer->stop = true;
    }
    m_writer->cv.notify_one();
}

int ModuleLink::drain() {
    std::vector<uint8_t> buf(ReadBufferSize);
    int count = 0;
    while (count < MaxDrainedReports && m_reader->read(buf.data(), buf.size(), 0) > 0)
        ++count;
    return count;
}

LinkError ModuleLink::write(uint8_t command, const uint8_t* payload, size_t length) {
    if (isGone())
        return LinkError::Gone;
    length = std::min<size_t>(length, MaxPayload);
    // The report as the module takes it: ID 0, command, payload, zeros up to the declared length
    // (65 when the device declares nothing usable; the connection pads longer declared lengths).
    const int declared = m_reader->outputReportLength();
    const int outLength = declared >= 2 && declared <= OutReportSize ? declared : OutReportSize;
    WriteChannel::Job job;
    job.report.assign(size_t(OutReportSize), 0);
    job.report[1] = command;
    if (length > 0)
        std::memcpy(job.report.data() + 2, payload, length);
    job.report.resize(size_t(outLength));
    std::future<int> result = job.done.get_future();
    {
        std::lock_guard<std::mutex> lock(m_writer->mutex);
        m_writer->jobs.push_back(std::move(job));
    }
    m_writer->cv.notify_one();
    if (result.wait_for(m_timing.writeLimit) != std::future_status::ready)
        return LinkError::WriteTimedOut;
    if (result.get() < 0)
        return isGone() ? LinkError::Gone : LinkError::WriteFailed;
    return LinkError::None;
}

LinkError ModuleLink::readAnswer(TStatusReport* answer) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + m_timing.answerLimit;
    std::vector<uint8_t> buf(ReadBufferSize);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return LinkError::NoAnswer;
        const int n = m_reader->read(buf.data(), buf.size(), int(left.count()));
        if (n < 0) {
            if (m_reader->isGone())
                return LinkError::Gone;
            std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(FailedReadPause, left));
            continue;
        }
        if (n < 2)
            continue;
        // Byte 0 is the report ID; the data bytes behind it, the rest read as 0.
        uint8_t data[InReportSize] = {};
        std::memcpy(data, buf.data() + 1, std::min<size_t>(size_t(n - 1), sizeof data));
        const TStatusReport report = TStatusReport::fromBytes(data);
        if (report.EndMark == StatusMarkValue && report.StatusMark == StatusMarkValue) {
            *answer = report;
            return LinkError::None;
        }
    }
}

LinkError ModuleLink::exchange(uint8_t command, TStatusReport* answer, const uint8_t* payload,
                               size_t length) {
    drain();
    const LinkError error = write(command, payload, length);
    if (error != LinkError::None)
        return error;
    return readAnswer(answer);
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
    return m_reader->isGone() || m_writer->gone.load();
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
