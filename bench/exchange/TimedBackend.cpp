/*
 * Passes calls on to the wrapped backend and its connections, and stamps the time of status writes
 * on the way. Connections opened here share one log with the backend, so setRecording also affects
 * those already open, and takeStatusWrites collects from all of them together.
 */
#include "TimedBackend.h"

#include "Commands.h"

namespace {

class TimedConnection : public HidConnection {
public:
    TimedConnection(std::unique_ptr<HidConnection> inner, std::shared_ptr<TimedBackend::Log> log)
        : m_inner(std::move(inner)), m_log(std::move(log)) {}
    int read(uint8_t* buf, size_t size, int timeoutMs) override {
        return m_inner->read(buf, size, timeoutMs);
    }
    int write(const uint8_t* data, size_t size) override {
        // The size is checked first, as a report shorter than two bytes has no command byte to
        // read.
        if (size >= 2 && data[1] == CmdStatus) {
            // The lock is released before the inner write, so a slow device does not hold up
            // takeStatusWrites.
            std::lock_guard<std::mutex> lock(m_log->mutex);
            if (m_log->recording)
                m_log->times.push_back(TimedBackend::Clock::now());
        }
        return m_inner->write(data, size);
    }
    QString manufacturer() override { return m_inner->manufacturer(); }
    QString product() override { return m_inner->product(); }
    QString serialNumber() override { return m_inner->serialNumber(); }
    int inputReportLength() override { return m_inner->inputReportLength(); }
    int outputReportLength() override { return m_inner->outputReportLength(); }
    bool isGone() const override { return m_inner->isGone(); }

private:
    const std::unique_ptr<HidConnection> m_inner;
    const std::shared_ptr<TimedBackend::Log> m_log;
};

} // namespace

TimedBackend::TimedBackend(SimulatedBackend& inner)
    : m_inner(inner), m_log(std::make_shared<Log>()) {}

void TimedBackend::setRecording(bool on) {
    std::lock_guard<std::mutex> lock(m_log->mutex);
    m_log->recording = on;
}

std::vector<TimedBackend::Clock::time_point> TimedBackend::takeStatusWrites() {
    std::lock_guard<std::mutex> lock(m_log->mutex);
    // Leaves an empty list behind and the recording state unchanged, so no time is returned twice.
    return std::exchange(m_log->times, {});
}

HidOpenResult TimedBackend::open(const HidDeviceInfo& info) {
    HidOpenResult result = m_inner.open(info);
    // A failed open is returned as it came, with no wrapper around a null connection.
    if (result.connection)
        result.connection = std::make_unique<TimedConnection>(std::move(result.connection), m_log);
    return result;
}
