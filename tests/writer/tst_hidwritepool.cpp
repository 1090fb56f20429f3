// Writers sharing one pool of threads: threads only for writes that run at once, a device that
// keeps its write hanging holds one thread and blocks no other writer, and nothing waits for it
// or loses the connection when the writer and the pool go.
#include "HidWritePool.h"
#include "HidWriter.h"

#include <QElapsedTimer>
#include <QTest>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// What the test sees of one device; the connection keeps a share, so it may outlive the writer.
struct Probe {
    std::mutex mutex;
    std::condition_variable changed;
    bool hold = false; // writes stay in the device until released
    int inDevice = 0;
    int written = 0;
    bool closed = false;

    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            hold = false;
        }
        changed.notify_all();
    }
    // Waits until `done` holds, at most 2 s.
    template <class F> bool waitFor(F done) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, 2s, done);
    }
};

class ProbeConnection : public HidConnection {
public:
    explicit ProbeConnection(std::shared_ptr<Probe> probe) : m_probe(std::move(probe)) {}
    ~ProbeConnection() override {
        {
            std::lock_guard<std::mutex> lock(m_probe->mutex);
            m_probe->closed = true;
        }
        m_probe->changed.notify_all();
    }
    int write(const uint8_t*, size_t size) override {
        std::unique_lock<std::mutex> lock(m_probe->mutex);
        ++m_probe->inDevice;
        m_probe->changed.notify_all();
        m_probe->changed.wait(lock, [&] { return !m_probe->hold; });
        --m_probe->inDevice;
        ++m_probe->written;
        m_probe->changed.notify_all();
        return int(size);
    }
    int read(uint8_t*, size_t, int) override { return 0; }
    QString manufacturer() override { return {}; }
    QString product() override { return {}; }
    QString serialNumber() override { return {}; }
    int inputReportLength() override { return 65; }
    int outputReportLength() override { return 65; }
    bool isGone() const override { return false; }

private:
    std::shared_ptr<Probe> m_probe;
};

struct Device {
    std::shared_ptr<Probe> probe = std::make_shared<Probe>();
    std::unique_ptr<HidWriter> writer;
    explicit Device(const std::shared_ptr<HidWritePool>& pool)
        : writer(std::make_unique<HidWriter>(std::make_unique<ProbeConnection>(probe), pool)) {}
};

const uint8_t Report[65] = {0, 0x0D};

HidWriteStatus writeOnce(HidWriter& writer, std::chrono::milliseconds limit = 1000ms) {
    return writer.write(Report, sizeof Report, limit, nullptr);
}

} // namespace

class TestHidWritePool : public QObject {
    Q_OBJECT

private slots:
    // One write at a time across sixteen devices needs one thread, not sixteen; eight threads
    // writing at once need at most eight. Every report arrives once.
    void startsThreadsOnlyForWritesAtOnce() {
        auto pool = std::make_shared<HidWritePool>();
        std::vector<std::unique_ptr<Device>> devices;
        for (int i = 0; i < 16; ++i)
            devices.push_back(std::make_unique<Device>(pool));
        for (int round = 0; round < 20; ++round)
            for (auto& d : devices)
                QCOMPARE(writeOnce(*d->writer), HidWriteStatus::Written);
        QCOMPARE(pool->threadCount(), size_t(1));

        std::vector<std::thread> callers;
        std::vector<int> failures(8, 0);
        for (int c = 0; c < 8; ++c)
            callers.emplace_back([&, c] {
                for (int round = 0; round < 50; ++round)
                    if (writeOnce(*devices[size_t(c)]->writer) != HidWriteStatus::Written)
                        ++failures[size_t(c)];
            });
        for (std::thread& t : callers)
            t.join();
        QCOMPARE(failures, std::vector<int>(8, 0));
        QVERIFY2(pool->threadCount() <= 8, qPrintable(QString::number(pool->threadCount())));
        for (int i = 0; i < 16; ++i)
            QCOMPARE(devices[size_t(i)]->probe->written, i < 8 ? 70 : 20);
    }

    // A hung device keeps the thread inside it; its writer refuses the next report at once, and
    // the other devices go on with a thread of their own.
    void hungDeviceHoldsOnlyItsThread() {
        auto pool = std::make_shared<HidWritePool>();
        Device hung(pool), other(pool);
        hung.probe->hold = true;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(writeOnce(*hung.writer, 100ms), HidWriteStatus::TimedOut);
        QVERIFY(clock.elapsed() >= 95);
        clock.restart();
        QCOMPARE(writeOnce(*hung.writer, 100ms), HidWriteStatus::Busy);
        QVERIFY(clock.elapsed() < 50);
        for (int i = 0; i < 20; ++i)
            QCOMPARE(writeOnce(*other.writer), HidWriteStatus::Written);
        QCOMPARE(pool->threadCount(), size_t(2));
        QCOMPARE(other.probe->written, 20);

        hung.probe->release();
        QVERIFY(hung.probe->waitFor([&] { return hung.probe->written == 1; }));
        QVERIFY(QTest::qWaitFor([&] { return writeOnce(*hung.writer) == HidWriteStatus::Written; },
                                2000));
        QCOMPARE(hung.probe->written, 2); // the refused report never went out
    }

    void goingWhileAWriteHangs_data() {
        QTest::addColumn<bool>("poolFirst");
        QTest::newRow("writer, then pool") << false;
        QTest::newRow("pool reference first, then writer") << true;
    }

    // Neither the writer nor the pool waits for a write hung in the device; the thread inside
    // closes the connection once the write returns, and nothing else goes out.
    void goingWhileAWriteHangs() {
        QFETCH(bool, poolFirst);
        auto pool = std::make_shared<HidWritePool>();
        auto device = std::make_unique<Device>(pool);
        const std::shared_ptr<Probe> probe = device->probe;
        probe->hold = true;
        QCOMPARE(writeOnce(*device->writer, 50ms), HidWriteStatus::TimedOut);
        QElapsedTimer clock;
        clock.start();
        if (poolFirst) {
            pool.reset();
            device.reset();
        } else {
            device.reset();
            pool.reset();
        }
        QVERIFY(clock.elapsed() < 200);
        QVERIFY(!probe->closed);
        probe->release();
        QVERIFY(probe->waitFor([&] { return probe->closed; }));
        QCOMPARE(probe->written, 1);
    }
};

QTEST_GUILESS_MAIN(TestHidWritePool)
#include "tst_hidwritepool.moc"
