/*
 * Builds the simulated backend, module and windows in one object, then lets tests pump events
 * until the shared program state or the module's write count shows progress.
 */
#include "ConnectedWindow.h"

#include "ProgramState.h"

#include <QTest>

ConnectedWindow::ConnectedWindow() : ConnectedWindow(true) {}

// Members initialise in their declared order, so the module is already plugged in when the windows
// are built on the backend.
ConnectedWindow::ConnectedWindow(bool plugModule)
    : module(plugModule ? backend.plugModule() : nullptr), windows(backend),
      window(&windows.main()), dialog(&windows.calibration()) {
    if (module)
        module->setMeasurementDrift(false);
    window->show();
}

std::unique_ptr<ConnectedWindow> ConnectedWindow::withoutModule() {
    // std::make_unique cannot reach the private constructor.
    return std::unique_ptr<ConnectedWindow>(new ConnectedWindow(false));
}

bool ConnectedWindow::waitConnected(int timeoutMs) {
    return QTest::qWaitFor(
        [this] { return TUSBData.Connected == 1 && window->SettingsLoaded == 1; }, timeoutMs);
}

// Payload starts at index 2 of 65 bytes, so it may hold at most 63.
ModuleSimulator::Report CommandReport(uint8_t command, std::initializer_list<uint8_t> payload) {
    ModuleSimulator::Report r(65, 0);
    r[1] = command;
    std::copy(payload.begin(), payload.end(), r.begin() + 2);
    return r;
}

ModuleSimulator::Report InputReport(const TStatusReport& status) {
    const auto bytes = status.toBytes();
    ModuleSimulator::Report r(1 + bytes.size(), 0);
    std::copy(bytes.begin(), bytes.end(), r.begin() + 1);
    return r;
}

// Needs a plugged module: withoutModule() leaves the pointer null.
bool ConnectedWindow::waitWritten(size_t count, int timeoutMs) {
    return QTest::qWaitFor([&] { return module->writtenCount() >= count; }, timeoutMs);
}
