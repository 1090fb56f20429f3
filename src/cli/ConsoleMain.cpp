#include "ConsoleMain.h"

#include "ConsoleEncoding.h"
#include "ExitCode.h"
#include "FileErrorText.h"
#include "ReportPlatform.h"
#include "StandardDescriptors.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
// Set by the Ctrl+C and SIGTERM handler, read by the command's threads: a lock-free atomic is
// what a signal handler may touch.
std::atomic<bool> Interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onInterrupt(int) {
    Interrupted = true;
}
} // namespace

int consoleMain(int argc, char* argv[],
                const std::function<int(const QStringList&, ConsoleStreams&)>& run) {
    const ClosedStandardDescriptors closed = openStandardDescriptors();
    QStringList given;
    for (int i = 1; i < argc; ++i)
        given << QString::fromLocal8Bit(argv[i]);
    // A command that draws gets the GUI application (on no screen); every other the core one,
    // which needs no display libraries at run time.
    std::unique_ptr<QCoreApplication> application;
    if (commandDraws(given)) {
        chooseDrawingPlatform();
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication& app = *application;
    // Service managers and `timeout` stop a program with SIGTERM: it ends a batch as Ctrl+C does.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    prepareConsoleEncoding();
    // Standard output as a file on descriptor 1, unbuffered below the stream: each flush is one
    // write whose failure the stream keeps, and the close reports what the system reports late.
    // Closed at the start, it is a device on which every write fails (where there is one), so
    // that a write fails as it would have, without Qt's warning about a device not open.
    QFile stdoutFile;
    if (!closed.output) {
        stdoutFile.open(fileno(stdout), QIODevice::WriteOnly | QIODevice::Unbuffered,
                        QFileDevice::AutoCloseHandle);
    } else {
        stdoutFile.setFileName(QStringLiteral("/dev/full"));
        stdoutFile.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    QTextStream out(&stdoutFile);
    QTextStream err(stderr);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);
    ConsoleStreams streams{out, err, &Interrupted};
    QStringList args = app.arguments();
    args.removeFirst();
    int code = run(args, streams);
    out.flush();
    // Taken before the close, which forgets an earlier write's error.
    QString failure;
    if (outputFailed(out))
        failure =
            closed.output ? QStringLiteral("он закрыт") : fileErrorText(stdoutFile.errorString());
    stdoutFile.close();
    if (failure.isEmpty() && stdoutFile.error() != QFileDevice::NoError)
        failure = fileErrorText(stdoutFile.errorString());
    if (!failure.isEmpty()) {
        err << QStringLiteral("korlctl: не удаётся записать в стандартный вывод: %1\n")
                   .arg(failure);
        // A success or a difference is told by what was printed; without it they mean nothing.
        if (code == ExitDone || code == ExitDifferent)
            code = ExitOutputFailed;
    }
    err.flush();
    if (streams.endAtOnce) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
