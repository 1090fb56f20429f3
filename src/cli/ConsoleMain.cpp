#include "ConsoleMain.h"

#include "ConsoleEncoding.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

namespace {
// Set by the Ctrl+C handler, read by the command's thread: a lock-free atomic is what a signal
// handler may touch.
std::atomic<bool> Interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onInterrupt(int) {
    Interrupted = true;
}
} // namespace

int consoleMain(int argc, char* argv[],
                const std::function<int(const QStringList&, ConsoleStreams&)>& run) {
    QCoreApplication app(argc, argv);
    std::signal(SIGINT, onInterrupt);
    prepareConsoleEncoding();
    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);
    ConsoleStreams streams{out, err, &Interrupted};
    QStringList args = app.arguments();
    args.removeFirst();
    const int code = run(args, streams);
    out.flush();
    err.flush();
    return code;
}
