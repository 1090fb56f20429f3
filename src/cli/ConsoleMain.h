#pragma once
// What korlctl and its test build share around the commands: the standard descriptors made safe,
// the core application, UTF-8 streams with every write to standard output checked, and Ctrl+C
// or SIGTERM turned into a flag that --watch and batches poll.
#include <QStringList>
#include <QTextStream>

#include <atomic>
#include <functional>

struct ConsoleStreams {
    QTextStream& out;
    QTextStream& err;
    const std::atomic<bool>* interrupted;
    // Set by the command when a thread of its own was left running (a forwarder still connecting
    // to a line's database): the program then ends at once after its output, without the exit
    // handlers that would take away what that thread is still using.
    bool endAtOnce = false;
};

// True once a write to `out` has failed (a full disk, a closed pipe): a command that goes on
// writing, such as --watch, ends on it. The stream must have been flushed to know.
inline bool outputFailed(const QTextStream& out) {
    return out.status() == QTextStream::WriteFailed;
}

// Runs `run` and returns its exit code; ExitOutputFailed instead of a success or a difference
// when standard output could not be written whole, with the reason on standard error.
int consoleMain(int argc, char* argv[],
                const std::function<int(const QStringList&, ConsoleStreams&)>& run);
