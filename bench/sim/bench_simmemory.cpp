// Resident memory of the process while a simulated module is driven for long: hours of 4 Hz
// status polls (what the window, the demo and `korlctl status --watch` do to it), then a flood
// of input reports nobody reads (a console script gone wrong). Each phase prints the resident
// set before and after; a module that keeps every report grows by tens of megabytes an hour.
#include "BenchArguments.h"
#include "Commands.h"
#include "ResidentMemory.h"
#include "SimulatedBackend.h"
#include "StatusReport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

void report(const char* phase, long before, long after, double seconds) {
    std::printf("%-36s RSS %7ld KiB -> %7ld KiB (%+ld KiB) in %.1f s\n", phase, before, after,
                after - before, seconds);
}

const char Usage[] =
    "usage: bench_simmemory [HOURS]\n"
    "Prints the resident memory over each of HOURS (3) simulated hours of 4 Hz status polls of a\n"
    "simulated module, then over a million input reports nobody reads.\n";

} // namespace

int main(int argc, char** argv) {
    const int hours = BenchArguments(argc, argv, Usage, {}, true).positional(3);
    QCoreApplication app(argc, argv);

    SimulatedBackend backend;
    backend.setNotifications(false);
    auto module = std::make_shared<ModuleSimulator>();
    backend.plug(module);
    const auto connection = backend.open(backend.pluggedDevices().front()).connection;
    if (!connection) {
        std::fprintf(stderr, "the simulated module could not be opened\n");
        return 1;
    }
    std::vector<uint8_t> request(OutReportSize, 0);
    request[1] = CmdStatus;
    std::vector<uint8_t> answer(InReportSize + 1);

    // The first hour settles the allocator; the later ones must stay flat.
    const long polls = 4L * 3600;
    for (int hour = 1; hour <= hours; ++hour) {
        const long before = residentKiB();
        QElapsedTimer t;
        t.start();
        for (long i = 0; i < polls; ++i) {
            if (connection->write(request.data(), request.size()) != int(request.size()) ||
                connection->read(answer.data(), answer.size(), 1000) <= 0) {
                std::fprintf(stderr, "poll %ld of hour %d not answered\n", i, hour);
                return 1;
            }
        }
        char phase[64];
        std::snprintf(phase, sizeof phase, "hour %d of 4 Hz polling (%ld polls)", hour, polls);
        report(phase, before, residentKiB(), double(t.nsecsElapsed()) / 1e9);
    }

    const long reports = 1000000;
    const long before = residentKiB();
    QElapsedTimer t;
    t.start();
    for (long i = 0; i < reports; ++i)
        module->injectReport(std::vector<uint8_t>(InReportSize + 1, 0x5A));
    char phase[64];
    std::snprintf(phase, sizeof phase, "%ld unread input reports", reports);
    report(phase, before, residentKiB(), double(t.nsecsElapsed()) / 1e9);

    std::printf("kept: %zu written, %zu sent of %zu and %zu; %zu queued, %zu dropped\n",
                module->writtenReports().size(), module->sentReports().size(),
                module->writtenCount(), module->sentCount(), module->pendingInputReports(),
                module->droppedInputReports());
    return 0;
}
