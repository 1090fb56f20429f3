// The workers that set up many modules at once: every unit handed back once, the owner woken
// from the worker's thread, and a pool destroyed mid-way that ends.
#include "OpsRig.h"
#include "UnitPool.h"

#include <QTest>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

using namespace std::chrono_literals;

namespace {

// `n` simulated modules, each opened and given the same change in steps. Declared before the
// pool that works on them, so that the pool (which joins its workers) goes first.
struct Units {
    OpsRig rig;
    std::vector<std::unique_ptr<ModuleLink>> links;
    std::vector<std::unique_ptr<ops::SettingsChangeSteps>> steps;

    explicit Units(size_t n, std::chrono::microseconds answerDelay = 0us,
                   std::chrono::milliseconds answerLimit = 300ms) {
        rig.environment.link.answerLimit = answerLimit;
        SettingsValues change;
        change.set(SettingsField::Address, 12);
        for (size_t i = 0; i < n; ++i) {
            rig.plug(QStringLiteral("P%1").arg(i))->setAnswerDelay(answerDelay);
            links.push_back(rig.link(i));
            steps.push_back(std::make_unique<ops::SettingsChangeSteps>(*links.back(), change,
                                                                       rig.environment.readBack));
        }
    }
};

// The ids are not the units' places: the pool must hand back what it was given.
uint64_t idOf(size_t index) {
    return 1000 + 7 * index;
}

// What `wake` saw: how often it ran, and on which threads.
struct WakeLog {
    std::mutex mutex;
    std::condition_variable woken;
    int count = 0;
    std::set<std::thread::id> threads;

    std::function<void()> callback() {
        return [this] {
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++count;
                threads.insert(std::this_thread::get_id());
            }
            woken.notify_all();
        };
    }
    // Waits for a wake after the `seen`-th; false when none came within the time.
    bool waitPast(int seen, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex);
        return woken.wait_for(lock, timeout, [&] { return count > seen; });
    }
    int seen() {
        std::lock_guard<std::mutex> lock(mutex);
        return count;
    }
    bool ranOn(std::thread::id thread) {
        std::lock_guard<std::mutex> lock(mutex);
        return threads.count(thread) > 0;
    }
};

} // namespace

Q_DECLARE_METATYPE(ops::PoolLimits)

class TestOpsUnitPool : public QObject {
    Q_OBJECT

private slots:
    void everyUnitComesBackOnce_data() {
        QTest::addColumn<ops::PoolLimits>("limits");
        QTest::addColumn<int>("units");
        QTest::newRow("2 workers x 3, 20 units") << ops::PoolLimits{2, 3} << 20;
        QTest::newRow("one at a time") << ops::PoolLimits{1, 1} << 5;
        QTest::newRow("room for all") << ops::PoolLimits{8, 8} << 20;
    }

    void everyUnitComesBackOnce() {
        QFETCH(ops::PoolLimits, limits);
        QFETCH(int, units);
        // A slow answer keeps each worker's units waiting together.
        Units u(size_t(units), 2ms);
        ops::UnitPool pool(&u.rig.stop, limits);
        for (size_t i = 0; i < u.steps.size(); ++i)
            pool.submit(idOf(i), u.steps[i].get());
        QCOMPARE(pool.inFlight(), size_t(units));
        QVERIFY(pool.workerCount() <= limits.maxWorkers);

        std::map<uint64_t, int> returned;
        for (int taken = 0; taken < units;)
            for (uint64_t id : pool.takeFinished(true)) {
                ++returned[id];
                ++taken;
            }
        QCOMPARE(pool.inFlight(), size_t(0));
        QCOMPARE(returned.size(), size_t(units));
        for (size_t i = 0; i < size_t(units); ++i) {
            QCOMPARE(returned[idOf(i)], 1);
            QVERIFY(u.steps[i]->done());
            QVERIFY(u.steps[i]->result().verified());
            QCOMPARE(int(u.rig.modules[i]->status().ModbusAddress), 12);
        }
    }

    // An owner that only looks when woken (a station's event loop) gets every unit: no hand-back
    // goes without a wake the owner has not yet answered. The wake runs on a worker, and a unit
    // announced is there to take: a waiting take returns it at once.
    void wakeAnnouncesEveryHandBack() {
        Units u(12, 1ms);
        WakeLog log;
        ops::UnitPool pool(&u.rig.stop, ops::PoolLimits{3, 2}, log.callback());
        for (size_t i = 0; i + 1 < u.steps.size(); ++i)
            pool.submit(idOf(i), u.steps[i].get());
        // Each round waits for a wake after the count it last saw, then takes what is there.
        int seen = 0;
        for (size_t taken = 0; taken < u.steps.size() - 1;) {
            QVERIFY2(log.waitPast(seen, 10s), "a unit handed back without a wake");
            seen = log.seen();
            taken += pool.takeFinished(false).size();
        }
        QVERIFY(!log.ranOn(std::this_thread::get_id()));

        const int before = log.seen();
        pool.submit(idOf(99), u.steps.back().get());
        QVERIFY(log.waitPast(before, 10s));
        QCOMPARE(pool.takeFinished(true), std::vector<uint64_t>{idOf(99)});
    }

    // Destroyed with units under way and more queued once the stop flag is set: it ends (each
    // exchange out ends within its limit), every unit is taken to its end, and nothing more is
    // sent: the queued units end interrupted without a word to their modules.
    void destroyedMidwayWithTheStopFlag() {
        // Every exchange out waits its whole limit: long enough that the stop comes while the
        // first units wait and the rest are still queued, however the workers took them.
        Units u(10, 0us, 1s);
        for (const auto& m : u.rig.modules)
            m->setSilent(true);
        auto pool = std::make_unique<ops::UnitPool>(&u.rig.stop, ops::PoolLimits{2, 3});
        for (size_t i = 0; i < u.steps.size(); ++i)
            pool->submit(idOf(i), u.steps[i].get());
        QVERIFY(u.rig.modules[0]->waitForWrittenReports(1, 10s)); // the first unit is under way
        u.rig.stop = true;

        const auto start = std::chrono::steady_clock::now();
        pool.reset();
        QVERIFY(std::chrono::steady_clock::now() - start < 10s);

        // A unit under way when the stop came ran out of time; every other one sent nothing.
        int interrupted = 0;
        for (size_t i = 0; i < u.steps.size(); ++i) {
            const ChangeResult& r = u.steps[i]->result();
            QVERIFY(u.steps[i]->done());
            const bool sentSomething = u.rig.modules[i]->writtenCount() > 0;
            QCOMPARE(r.interrupted, !sentSomething);
            QCOMPARE(r.error, sentSomething ? LinkError::NoAnswer : LinkError::None);
            QCOMPARE(r.sent, 0);
            interrupted += r.interrupted;
        }
        QVERIFY(interrupted >= 1);
    }
};

QTEST_GUILESS_MAIN(TestOpsUnitPool)
#include "tst_opsunitpool.moc"
