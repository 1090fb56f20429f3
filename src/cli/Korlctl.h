#pragma once
// korlctl: the module from the command line. The whole program over a HID backend, so that the
// installed tool (real modules) and its test build (simulated ones) run the same code.
#include "HidBackend.h"
#include "Ledger.h"
#include "ModuleLink.h"
#include "ReadBack.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <atomic>
#include <chrono>
#include <functional>

namespace korlctl {

class LogClock;

struct KorlctlContext {
    KorlctlContext(HidBackend& backend, QTextStream& out, QTextStream& err)
        : backend(backend), out(out), err(err) {}

    HidBackend& backend;
    QTextStream& out;
    QTextStream& err;
    LinkTiming link;
    // The threads every link of the run writes on: a batch or a station then starts threads for
    // the writes that run at once, not one for each module it opens. Any thread may hand a write
    // to it; it outlives the links (each keeps a share), and its idle threads end with the last.
    std::shared_ptr<HidWritePool> writePool = std::make_shared<HidWritePool>();
    ReadBackTiming readBack;
    // The module stores calibration before it reports it; the dialog waits as long.
    std::chrono::milliseconds calibrationPause{500};
    // Set by Ctrl+C (from a signal handler); ends --watch. Null: nothing interrupts.
    const std::atomic<bool>* interrupted = nullptr;
    // Where `doctor` and `list` look for device nodes, udev rules and seats instead of "/": a
    // seam for tests, never set by the program itself.
    QString accessRoot;
    // The time of `log`; null: the system's. Tests give a fake one, so that hours pass at once.
    LogClock* logClock = nullptr;
    // How long a ledger write waits for another program holding the ledger.
    int ledgerBusyTimeoutMs = Ledger::DefaultBusyTimeoutMs;
    // Tests only: runs just before each ledger row is written, to make the write fail after the
    // module was changed. Called on the thread that writes the ledger (the main thread).
    std::function<void()> beforeLedgerWrite;
    // --json was given: errors go out as JSON objects too. Set by runKorlctl.
    bool json = false;

    bool wasInterrupted() const { return interrupted && interrupted->load(); }
};

// Runs one command line (without the program name) and returns the exit code. Call on the
// thread that may open devices (the main thread).
int runKorlctl(const QStringList& args, KorlctlContext& context);

} // namespace korlctl
