#pragma once
// What korlctl and its test build share around the commands: the core application, UTF-8
// streams, and Ctrl+C turned into a flag that --watch polls.
#include <QStringList>
#include <QTextStream>

#include <atomic>
#include <functional>

struct ConsoleStreams {
    QTextStream& out;
    QTextStream& err;
    const std::atomic<bool>* interrupted;
};

int consoleMain(int argc, char* argv[],
                const std::function<int(const QStringList&, ConsoleStreams&)>& run);
