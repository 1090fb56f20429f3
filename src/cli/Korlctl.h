#pragma once
// korlctl: the module from the command line. The whole program over a HID backend, so that the
// installed tool (real modules) and its test build (simulated ones) run the same code.
#include "Environment.h"
#include "HidBackend.h"
#include "OpsNames.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <atomic>
#include <chrono>
#include <functional>

namespace ops {
class LogClock;
} // namespace ops

namespace korlctl {

// A run's operations environment (the backend, limits, write pool, interruption, ledger hooks)
// and what only the front-end has: its streams and its own seams.
struct KorlctlContext : Environment {
    KorlctlContext(HidBackend& backend, QTextStream& out, QTextStream& err)
        : Environment(backend), out(out), err(err) {
        warn = [this](const QString& message) {
            this->err << QStringLiteral("korlctl: предупреждение: ") << message << '\n';
            this->err.flush();
        };
    }

    QTextStream& out;
    QTextStream& err;
    // Where `doctor` and `list` look for device nodes, udev rules and seats instead of "/": a
    // seam for tests, never set by the program itself.
    QString accessRoot;
    // The time of `log`; null: the system's. Tests give a fake one, so that hours pass at once.
    LogClock* logClock = nullptr;
    // --json was given: errors go out as JSON objects too. Set by runKorlctl.
    bool json = false;
};

// Runs one command line (without the program name) and returns the exit code. Call on the
// thread that may open devices (the main thread).
int runKorlctl(const QStringList& args, KorlctlContext& context);

} // namespace korlctl
