#include "ServiceBackend.h"

#include "Commands.h"
#include "DeviceWatcher.h"
#include "LocalAccess.h"

#include <QJsonArray>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace serviceclient {

namespace {

constexpr int InputLength = 65;
constexpr int OutputLength = 65;
constexpr size_t AnswersKept = 64; // as a system's queue of a HID device

class NoLock : public HidDeviceLock {};

class PollingWatcher : public DeviceWatcher {
public:
    PollingWatcher() {
        m_timer.setInterval(1000);
        connect(&m_timer, &QTimer::timeout, this, &DeviceWatcher::devicesChanged);
        m_timer.start();
    }

private:
    QTimer m_timer;
};

} // namespace

struct ServiceBackend::Answers {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::vector<uint8_t>> reports; // guarded by mutex
    bool gone = false;                        // guarded by mutex
};

namespace {

class ServiceConnection : public HidConnection {
public:
    ServiceConnection(std::shared_ptr<ServiceChannel> channel, HidDeviceInfo info,
                      std::shared_ptr<ServiceBackend::Answers> answers)
        : m_channel(std::move(channel)), m_info(std::move(info)), m_answers(std::move(answers)) {}

    int read(uint8_t* buf, size_t size, int timeoutMs) override {
        std::unique_lock<std::mutex> lock(m_answers->mutex);
        const auto ready = [&] { return !m_answers->reports.empty() || m_answers->gone; };
        if (timeoutMs < 0)
            m_answers->arrived.wait(lock, ready);
        else
            m_answers->arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
        if (!m_answers->reports.empty()) {
            const std::vector<uint8_t> report = std::move(m_answers->reports.front());
            m_answers->reports.pop_front();
            const size_t n = std::min(size, report.size());
            std::copy(report.begin(), report.begin() + qsizetype(n), buf);
            return int(n);
        }
        return m_answers->gone ? -1 : 0;
    }

    int write(const uint8_t* data, size_t size) override {
        if (isGone())
            return -1;
        // Taken at once; the answer comes when the service has it (or none: the read times out).
        const QByteArray report(reinterpret_cast<const char*>(data), qsizetype(size));
        std::shared_ptr<ServiceBackend::Answers> answers = m_answers;
        m_channel->post(QStringLiteral("module.exchange"),
                        {{QStringLiteral("module"), QString::fromStdString(m_info.path)},
                         {QStringLiteral("report"), QString::fromLatin1(report.toHex(' '))}},
                        [answers](const Answer& a) {
                            std::lock_guard<std::mutex> lock(answers->mutex);
                            if (a.error == QLatin1String("unplugged") ||
                                a.error == QLatin1String("no-module")) {
                                answers->gone = true;
                            } else if (a.error.isEmpty()) {
                                const QByteArray bytes = QByteArray::fromHex(
                                    a.result[QStringLiteral("report")].toString().toLatin1());
                                if (answers->reports.size() < AnswersKept)
                                    answers->reports.emplace_back(bytes.begin(), bytes.end());
                            }
                            answers->arrived.notify_all();
                        });
        return int(size);
    }

    QString manufacturer() override { return m_info.manufacturer; }
    QString product() override { return m_info.product; }
    QString serialNumber() override { return m_info.serialNumber; }
    int inputReportLength() override { return InputLength; }
    int outputReportLength() override { return OutputLength; }
    bool isGone() const override {
        std::lock_guard<std::mutex> lock(m_answers->mutex);
        return m_answers->gone;
    }

private:
    std::shared_ptr<ServiceChannel> m_channel;
    const HidDeviceInfo m_info;
    std::shared_ptr<ServiceBackend::Answers> m_answers;
};

} // namespace

ServiceBackend::ServiceBackend(std::unique_ptr<ServiceChannel> channel)
    : m_channel(std::move(channel)) {}

ServiceBackend::~ServiceBackend() = default;

std::vector<HidDeviceInfo> ServiceBackend::enumerate() {
    const Answer answer = m_channel->call(QStringLiteral("modules.list"));
    std::vector<HidDeviceInfo> devices;
    m_inUse.clear();
    for (const QJsonValue& v : answer.result.toArray()) {
        HidDeviceInfo info;
        info.path = v[QStringLiteral("path")].toString().toStdString();
        // Unique for as long as the service lists it under this path.
        info.instanceId = "service:" + info.path;
        info.vendorId = ModuleVendorId;
        info.productId = ModuleProductId;
        info.manufacturer = v[QStringLiteral("manufacturer")].toString();
        info.product = v[QStringLiteral("product")].toString();
        info.serialNumber = v[QStringLiteral("serial")].toString();
        m_inUse[info.path] = v[QStringLiteral("inUse")].toBool();
        devices.push_back(info);
    }
    return devices;
}

HidOpenResult ServiceBackend::open(const HidDeviceInfo& info) {
    // A link opens its module twice (a handle to read, one to write): both share its answers,
    // the writer's come in for the reader.
    std::shared_ptr<Answers> answers = m_opened[info.path].lock();
    if (!answers) {
        answers = std::make_shared<Answers>();
        m_opened[info.path] = answers;
    }
    HidOpenResult result;
    result.connection = std::make_unique<ServiceConnection>(m_channel, info, answers);
    return result;
}

std::unique_ptr<DeviceWatcher> ServiceBackend::createWatcher() {
    return std::make_unique<PollingWatcher>();
}

std::unique_ptr<HidDeviceLock> ServiceBackend::tryLock(const HidDeviceInfo& info,
                                                       HidLockStatus* status, QString*) {
    const auto it = m_inUse.find(info.path);
    if (it != m_inUse.end() && it->second) {
        *status = HidLockStatus::Held;
        return nullptr;
    }
    *status = HidLockStatus::Locked;
    return std::make_unique<NoLock>();
}

std::unique_ptr<HidBackend> serviceBackendFor(QStringList* args, QString* error) {
    const bool direct = args->removeAll(QStringLiteral("--direct")) > 0;
    const bool required = args->removeAll(QStringLiteral("--service")) > 0;
    if (direct && required) {
        *error = QStringLiteral("--direct и --service вместе не задают");
        return nullptr;
    }
    if (direct)
        return nullptr;
    QString nameError;
    const QString name = service::defaultServiceName(&nameError);
    if (name.isEmpty()) {
        if (required)
            *error = nameError;
        return nullptr;
    }
    QString connectError;
    std::unique_ptr<ServiceChannel> channel = ServiceChannel::connect(
        name, {QStringLiteral("modules.list"), QStringLiteral("module.exchange")}, &connectError);
    if (!channel) {
        if (required)
            *error = connectError;
        return nullptr;
    }
    return std::make_unique<ServiceBackend>(std::move(channel));
}

} // namespace serviceclient
