#include "LedgerForwarder.h"

#include "Ledger.h"
#include "StatementCut.h"

#include <QList>

#include <functional>

#include <algorithm>
#include <condition_variable>
#include <mutex>

using Clock = std::chrono::steady_clock;

namespace {

// How often the queue is looked at without a wake (rows another program of ours queued).
constexpr std::chrono::milliseconds LookEvery{1000};
// Waits between failed attempts: doubling from the first to the last.
constexpr std::chrono::milliseconds FirstBackOff{500};
constexpr std::chrono::milliseconds LastBackOff{30000};

} // namespace

// Shared by the forwarder's thread, its watchdog and the owner; every member under `mutex`.
struct LedgerForwarder::State {
    State(QString local, QString target) : local(std::move(local)), target(std::move(target)) {}
    const QString local;
    const QString target;
    std::chrono::milliseconds statementBound{10000};

    mutable std::mutex mutex;
    std::condition_variable changed;
    bool woken = false;
    bool stopping = false;
    Clock::time_point drainUntil;
    bool finished = false;         // the forwarder's thread is past its last use of anything
    bool watchdogFinished = false; // ... and the watchdog's
    // The statement in flight: its connection and when it must have ended.
    QVariant inFlight;
    Clock::time_point inFlightUntil;
    bool armed = false;
    ForwarderStatus status;

    void cutInFlight() {
        if (armed) {
            cutConnection(inFlight);
            armed = false;
        }
    }
};

namespace {

void failed(LedgerForwarder::State& s, const QString& error) {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.status.connected = false;
    // Drivers' messages run over several lines; the status is shown on one.
    s.status.lastError = error.simplified();
    s.status.lastErrorUtc = QDateTime::currentDateTimeUtc();
}

// One pass over what waits: true when the queue was emptied (or nothing waited).
bool sendWaiting(LedgerForwarder::State& s, Ledger& local, std::unique_ptr<Ledger>* server,
                 const std::function<bool()>& goOn, QString* error) {
    for (;;) {
        if (!goOn())
            return true; // asked to end: what is left stays queued
        QList<LedgerRecord> rows;
        qint64 upTo = 0;
        if (!local.nextUnsent(s.target, LedgerForwarder::BatchRows, &rows, &upTo, error))
            return false;
        if (upTo == 0)
            return true;
        if (!*server) {
            {
                std::lock_guard<std::mutex> lock(s.mutex);
                s.status.connecting = true;
            }
            *server = Ledger::open(s.target, error);
            std::lock_guard<std::mutex> lock(s.mutex);
            s.status.connecting = false;
            if (!*server)
                return false;
            s.status.connected = true;
        }
        if (!rows.isEmpty()) {
            {
                std::lock_guard<std::mutex> lock(s.mutex);
                s.inFlight = (*server)->driverHandle();
                s.inFlightUntil = Clock::now() + s.statementBound;
                s.armed = true;
            }
            s.changed.notify_all();
            const bool sent = (*server)->upsertAll(rows, error);
            {
                std::lock_guard<std::mutex> lock(s.mutex);
                s.armed = false;
                s.inFlight.clear();
            }
            if (!sent) {
                server->reset(); // a cut or broken connection is not used again
                return false;
            }
        }
        if (!local.markSent(s.target, upTo, error))
            return false;
        std::lock_guard<std::mutex> lock(s.mutex);
        s.status.sentRows += rows.size();
        s.status.lastError.clear();
    }
}

void runForwarder(LedgerForwarder::State& s) {
    QString error;
    std::unique_ptr<Ledger> local = Ledger::open(s.local, &error);
    std::unique_ptr<Ledger> server;
    std::chrono::milliseconds backOff{0};
    Clock::time_point nextAttempt = Clock::now();
    // While stopping, rows are still sent until the drain time, but only over a connection
    // that is up: a new one could take the whole connect bound.
    const auto goOn = [&] {
        std::lock_guard<std::mutex> lock(s.mutex);
        return !s.stopping || (Clock::now() < s.drainUntil && server);
    };
    if (!local)
        failed(s, error);
    const auto stopping = [&] {
        std::lock_guard<std::mutex> lock(s.mutex);
        return s.stopping;
    };
    while (local) {
        {
            std::unique_lock<std::mutex> lock(s.mutex);
            if (s.stopping) {
                if (!server || Clock::now() >= s.drainUntil)
                    break;
            } else {
                const Clock::time_point now = Clock::now();
                s.changed.wait_until(lock, nextAttempt > now ? nextAttempt : now + LookEvery, [&] {
                    return s.stopping || (s.woken && Clock::now() >= nextAttempt);
                });
                s.woken = false;
                if (s.stopping || Clock::now() < nextAttempt)
                    continue;
            }
        }
        if (sendWaiting(s, *local, &server, goOn, &error)) {
            backOff = std::chrono::milliseconds{0};
            if (stopping())
                break;
            continue;
        }
        failed(s, error);
        if (stopping())
            break; // no new attempt once asked to end
        backOff = backOff.count() == 0 ? FirstBackOff : std::min(backOff * 2, LastBackOff);
        nextAttempt = Clock::now() + backOff;
    }
    server.reset();
    local.reset();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.status.connected = false;
    s.finished = true;
    s.changed.notify_all();
}

void runWatchdog(LedgerForwarder::State& s) {
    std::unique_lock<std::mutex> lock(s.mutex);
    while (!s.finished) {
        if (s.armed && Clock::now() >= s.inFlightUntil)
            s.cutInFlight();
        if (s.armed)
            s.changed.wait_until(lock, s.inFlightUntil);
        else
            s.changed.wait(lock);
    }
    s.watchdogFinished = true;
    s.changed.notify_all();
}

} // namespace

LedgerForwarder::LedgerForwarder(QString localAddress, QString target)
    : m_state(std::make_shared<State>(std::move(localAddress), std::move(target))) {}

LedgerForwarder::~LedgerForwarder() {
    stop(std::chrono::milliseconds{0});
}

void LedgerForwarder::start() {
    if (m_thread.joinable())
        return;
    LedgerAddress address;
    if (parseLedgerAddress(m_state->target, &address, nullptr))
        m_state->statementBound = std::chrono::seconds(address.statementTimeoutS);
    // Each thread keeps the state alive for as long as it runs, even when it is left running.
    std::shared_ptr<State> state = m_state;
    m_thread = std::thread([state] { runForwarder(*state); });
    m_watchdog = std::thread([state] { runWatchdog(*state); });
}

void LedgerForwarder::wake() {
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->woken = true;
    }
    m_state->changed.notify_all();
}

ForwarderStatus LedgerForwarder::status() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->status;
}

bool LedgerForwarder::stop(std::chrono::milliseconds drain) {
    if (!m_thread.joinable())
        return true;
    State& s = *m_state;
    std::unique_lock<std::mutex> lock(s.mutex);
    s.stopping = true;
    s.drainUntil = Clock::now() + drain;
    s.changed.notify_all();
    s.changed.wait_until(lock, s.drainUntil, [&] { return s.finished; });
    if (!s.finished) {
        s.cutInFlight();
        s.changed.notify_all();
        s.changed.wait_for(lock, std::chrono::milliseconds{300}, [&] { return s.finished; });
    }
    const bool ended = s.finished;
    if (ended)
        s.changed.wait(lock, [&] { return s.watchdogFinished; });
    lock.unlock();
    if (ended) {
        m_thread.join();
        m_watchdog.join();
    } else {
        // Still inside a connection attempt: it ends by itself within connect_timeout, and the
        // watchdog with it; both own what they use.
        m_thread.detach();
        m_watchdog.detach();
    }
    return ended;
}
