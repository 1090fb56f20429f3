#pragma once
// Sends the rows of a station's local ledger on to a line's database.
//
// Every row is committed in the local SQLite ledger first (its outbox entry with it); the
// forwarder sends the queued rows in order, each under its row id, so that a replay after a
// crash or a lost acknowledgement never duplicates a row (Ledger::upsertAll), and only then
// takes them off the queue. The units never wait on it: whatever the network does, a station
// goes on writing locally.
//
// Threads: start() runs the forwarder on a thread of its own, which opens and alone uses its own
// connections (the local ledger's and the server's). A second thread, the watchdog, only cuts a
// server statement that outlives its bound, by shutting the connection's socket (where the
// driver lets us reach it), so that a silent or stopped server ends in an error and a new
// connection. Any thread may call wake(), status() and stop(). stop() ends both threads: the
// forwarder finishes the rows it can within the time given, then a statement still running is
// cut; a connection attempt (bounded by connect_timeout) cannot be cut, so a thread still inside
// one is left to end by itself and stop() says so (its rows stay queued for the next run).
#include <QDateTime>
#include <QString>

#include <chrono>
#include <memory>
#include <thread>

struct ForwarderStatus {
    bool connected = false;
    bool connecting = false; // inside a connection attempt, which cannot be cut
    qint64 sentRows = 0;     // by this forwarder, since it started
    QString lastError;       // the last failure, or empty once rows went through again
    QDateTime lastErrorUtc;  // when it happened
};

class LedgerForwarder {
public:
    // Rows sent in one server transaction.
    static constexpr int BatchRows = 200;

    // `localAddress`: the station's SQLite ledger; `target`: the line's database address, the
    // text its rows are queued under.
    LedgerForwarder(QString localAddress, QString target);
    ~LedgerForwarder(); // stop(0)
    LedgerForwarder(const LedgerForwarder&) = delete;
    LedgerForwarder& operator=(const LedgerForwarder&) = delete;

    void start();
    // A row was queued: send it now rather than at the next look (every second).
    void wake();
    ForwarderStatus status() const;
    // Ends the forwarder: for up to `drain` it goes on sending while it is connected, then what
    // is in flight is cut. Returns within about `drain` + 0.3 s. False when its thread was still
    // connecting and is left running (the caller ends the process without waiting for it).
    bool stop(std::chrono::milliseconds drain);

    struct State;

private:
    std::shared_ptr<State> m_state;
    std::thread m_thread;
    std::thread m_watchdog;
};
