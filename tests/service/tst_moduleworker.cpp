// The worker that holds one module: jobs one at a time in order, polling only while asked,
// waiting jobs cancelled when it goes, and its queue bounded.
#include "Commands.h"
#include "ModuleWorker.h"
#include "SimulatedBackend.h"

#include <QTest>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

// Runs a ModuleWorker over a session to a simulated module and checks its job queue, its polling
// and its end. Each test gets a freshly plugged module from init(), opens a session to it and
// gives that session to a worker, which runs jobs on a thread of its own. What a job records comes
// back through atomics while the worker lives, or through plain variables read once its scope has
// ended.
class TestModuleWorker : public QObject {
    Q_OBJECT

    SimulatedBackend m_backend;
    std::shared_ptr<ModuleSimulator> m_module;

    // A helper that returns a value cannot use QVERIFY, which leaves with a bare return, so a
    // failure here ends the whole run through qFatal.
    ops::ModuleSession session() {
        ops::Environment environment(m_backend);
        ops::ModuleSession s;
        QString message;
        const auto entries = ops::attachedModules(m_backend);
        // The count is tested first, so front() is not reached on an empty list.
        if (entries.size() != 1 ||
            ops::openSession(entries.front(), environment, &s, &message) != ops::OpError::None)
            qFatal("no session: %s", qPrintable(message));
        return s;
    }

private slots:
    void init() { m_module = m_backend.plugModule(); }
    void cleanup() { m_backend.unplugAll(); }

    void jobsRunOneAtATimeInOrder() {
        std::atomic<int> inside{0}, most{0}, finished{0};
        std::vector<int> order; // the worker's, read after the join
        {
            ops::ModuleWorker worker(session(), {});
            for (int i = 0; i < 20; ++i)
                QVERIFY(worker.post([&, i](ops::HeldModule& m, bool cancelled) {
                    if (cancelled)
                        return;
                    // Two jobs inside at once would make ++inside give 2; the exchange below
                    // stretches the time in which they could overlap.
                    most = std::max(most.load(), ++inside);
                    TStatusReport r;
                    m.session.link->exchange(CmdStatus, &r);
                    order.push_back(i);
                    --inside;
                    ++finished;
                }));
            // waiting() leaves out the job under way, so zero does not yet mean that all 20 have
            // ended.
            QTRY_COMPARE_WITH_TIMEOUT(worker.waiting(), size_t(0), 10000);
            QTRY_COMPARE(finished.load(), 20); // the last one ended
        }
        QCOMPARE(most.load(), 1);
        for (int i = 0; i < 20; ++i)
            QCOMPARE(order[size_t(i)], i);
    }

    void pollsOnlyWhileAsked() {
        std::atomic<int> polls{0};
        ops::ModuleWorker worker(session(), [&](LinkError error, const TStatusReport&) {
            if (error == LinkError::None)
                ++polls;
        });
        QTest::qWait(100);
        QCOMPARE(polls.load(), 0);
        worker.setPolling(10ms);
        QTRY_VERIFY(polls.load() >= 3);
        worker.setPolling(0ms);
        QTest::qWait(50); // a poll under way ends
        const int stopped = polls.load();
        QTest::qWait(100);
        QCOMPARE(polls.load(), stopped);
    }

    void waitingJobsAreCancelledWhenTheWorkerGoes() {
        std::atomic<bool> started{false};
        int ran = 0, cancelled = 0;
        std::thread::id cancelledOn;
        {
            ops::ModuleWorker worker(session(), {});
            worker.post([&](ops::HeldModule&, bool c) {
                started = true;
                std::this_thread::sleep_for(100ms);
                c ? ++cancelled : ++ran;
            });
            // Without this wait the scope could end before the first job starts, and it would be
            // counted as cancelled too.
            QTRY_VERIFY(started.load());
            for (int i = 0; i < 5; ++i)
                worker.post([&](ops::HeldModule&, bool c) {
                    c ? ++cancelled : ++ran;
                    cancelledOn = std::this_thread::get_id();
                });
        }
        QCOMPARE(ran, 1); // the job under way ends; the others never start
        QCOMPARE(cancelled, 5);
        // The cancelled jobs are called on the thread that destroys the worker, here the test's.
        QCOMPARE(cancelledOn, std::this_thread::get_id());
    }

    void theQueueIsBounded() {
        std::atomic<bool> release{false};
        ops::ModuleWorker worker(session(), {});
        const auto block = [&](ops::HeldModule&, bool) {
            while (!release)
                std::this_thread::sleep_for(1ms);
        };
        QVERIFY(worker.post(block, 2));
        // Until the first job leaves the queue it takes one of the two places, and the third post
        // would be refused.
        QTRY_COMPARE(worker.waiting(), size_t(0)); // under way
        QVERIFY(worker.post(block, 2));
        QVERIFY(worker.post(block, 2));
        QVERIFY(!worker.post(block, 2));
        // Must come before the worker goes out of scope: the running job spins until it is set,
        // and so would the waiting ones, since block ignores its cancelled flag.
        release = true;
    }
};

QTEST_GUILESS_MAIN(TestModuleWorker)
#include "tst_moduleworker.moc"
