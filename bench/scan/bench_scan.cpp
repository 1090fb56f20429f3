// How long one scan of the device controller takes with 1 to 1000 simulated devices: the first
// scan (every device opened and listed) and a steady-state scan (nothing changed). Median of
// several runs, each on a fresh backend and controller.
#include "BenchArguments.h"
#include "DeviceController.h"
#include "SimulatedBackend.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double timeScanUs(DeviceController& ctrl) {
    QElapsedTimer t;
    t.start();
    ctrl.requestScan();
    return double(t.nsecsElapsed()) / 1e3;
}

const char Usage[] = "usage: bench_scan\n"
                     "Times one device scan, the first and a steady one, for 1 to 1000 simulated "
                     "devices.\n";

} // namespace

int main(int argc, char** argv) {
    BenchArguments(argc, argv, Usage); // takes no argument
    QCoreApplication app(argc, argv);
    constexpr int Runs = 7;
    std::printf("%8s  %16s  %16s   (median of %d runs)\n", "devices", "first scan, us",
                "re-scan, us", Runs);
    for (int devices : {1, 10, 100, 1000}) {
        std::vector<double> first, again;
        for (int run = 0; run < Runs; ++run) {
            SimulatedBackend backend;
            backend.setNotifications(false);
            for (int i = 0; i < devices; ++i)
                backend.plugModule();
            // The scan posted by the constructor never runs: no event loop here.
            DeviceController ctrl(backend);
            first.push_back(timeScanUs(ctrl));
            again.push_back(timeScanUs(ctrl));
            if (ctrl.devices().size() != size_t(devices)) {
                std::fprintf(stderr, "listed %zu of %d devices\n", ctrl.devices().size(), devices);
                return 1;
            }
        }
        std::printf("%8d  %16.1f  %16.1f\n", devices, median(first), median(again));
    }
    return 0;
}
