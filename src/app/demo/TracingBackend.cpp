/*
 * Puts a tracing layer over the simulated backend: open() replaces the connection it gets with a
 * wrapper that forwards every call and copies the bytes of reads and writes to the tap. Callers
 * see the same results as without it.
 */
#include "TracingBackend.h"

#include "DeviceWatcher.h"

namespace {

class TracingConnection : public HidConnection {
public:
    TracingConnection(std::unique_ptr<HidConnection> inner, std::shared_ptr<ReportTap> tap)
        : m_inner(std::move(inner)), m_tap(std::move(tap)) {}

    int read(uint8_t* buf, size_t size, int timeoutMs) override {
        const int n = m_inner->read(buf, size, timeoutMs);
        // Only the n bytes actually read are reported, not the whole buffer. A zero or negative
        // result carries no data, and a negative one would turn into a huge size_t.
        if (n > 0)
            m_tap->report(TrafficEntry::In, buf, size_t(n));
        return n;
    }
    int write(const uint8_t* data, size_t size) override {
        // Traced as handed to the device, before the module answers it.
        m_tap->report(TrafficEntry::Out, data, size);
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
    const std::shared_ptr<ReportTap> m_tap;
};

} // namespace

TracingBackend::TracingBackend(std::shared_ptr<ReportTap> tap) : m_tap(std::move(tap)) {}

HidOpenResult TracingBackend::open(const HidDeviceInfo& info) {
    // A failed open has no connection to wrap, and its result passes through as it is. Otherwise
    // the wrapper takes over ownership of the inner connection.
    HidOpenResult result = m_simulated.open(info);
    if (result.connection)
        result.connection =
            std::make_unique<TracingConnection>(std::move(result.connection), m_tap);
    return result;
}

std::unique_ptr<DeviceWatcher> TracingBackend::createWatcher() {
    return m_simulated.createWatcher();
}
