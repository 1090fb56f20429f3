#pragma once
// What every operation runs with: the backend its modules come from, the limits of a link and
// of read-back, the threads links write on, the flag that stops an operation, and where its
// warnings go. A front-end makes one per run (korlctl's context is one) and keeps it for as long
// as any operation it started.
#include "HidBackend.h"
#include "HidWritePool.h"
#include "Ledger.h"
#include "ModuleLink.h"
#include "ReadBack.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace ops {

struct Environment {
    explicit Environment(HidBackend& backend) : backend(backend) {}

    HidBackend& backend;
    LinkTiming link;
    // The threads every link of the run writes on: a batch or a station then starts threads for
    // the writes that run at once, not one for each module it opens. Any thread may hand a write
    // to it; it outlives the links (each keeps a share), and its idle threads end with the last.
    std::shared_ptr<HidWritePool> writePool = std::make_shared<HidWritePool>();
    ReadBackTiming readBack;
    // The module stores calibration before it reports it; the window's dialog waits as long.
    std::chrono::milliseconds calibrationPause{500};
    // Set by Ctrl+C, SIGTERM or a cancel (from a signal handler or another thread): nothing more
    // is sent once it is set. Null: nothing interrupts.
    const std::atomic<bool>* interrupted = nullptr;
    // How long a ledger write waits for another program holding the ledger.
    int ledgerBusyTimeoutMs = Ledger::DefaultBusyTimeoutMs;
    // Tests only: runs just before each ledger row is written, to make the write fail after the
    // module was changed. Called on the ledger's owner thread.
    std::function<void()> beforeLedgerWrite;
    // Warnings that do not stop an operation (a lock the system cannot give), in Russian. Called
    // on the thread that opens modules (the main thread). Null: dropped.
    std::function<void(const QString&)> warn;

    // How long a finished operation's forwarder goes on sending to the line's database before it
    // ends (what is left waits in the local ledger). The window, which must not stall, gives none.
    std::chrono::milliseconds forwardDrain{1000};
    // Forwarders to a line's database that were still connecting when their operation ended, and
    // were left to end by themselves: the front-end then ends its process without waiting.
    std::shared_ptr<std::atomic<int>> forwardersLeftRunning = std::make_shared<std::atomic<int>>(0);

    bool wasInterrupted() const { return interrupted && interrupted->load(); }
};

} // namespace ops
