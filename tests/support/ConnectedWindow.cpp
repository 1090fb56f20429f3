#include "ConnectedWindow.h"

#include "ProgramState.h"

#include <QTest>

ConnectedWindow::ConnectedWindow() : ConnectedWindow(true) {}

ConnectedWindow::ConnectedWindow(bool plugModule) {
    ResetProgramState();
    if (plugModule) {
        module = backend.plugModule();
        module->setMeasurementDrift(false);
    }
    window = std::make_unique<TformMain>(backend);
    dialog = std::make_unique<TformCurrentCalibr>();
    formCurrentCalibr = dialog.get();
    window->show();
}

ConnectedWindow* ConnectedWindow::withoutModule() {
    return new ConnectedWindow(false);
}

ConnectedWindow::~ConnectedWindow() {
    window->HIDCtrl->stopReaders();
    dialog.reset();
    window.reset();
    TUSBData.Device.reset();
    formCurrentCalibr = nullptr;
}

bool ConnectedWindow::waitConnected(int timeoutMs) {
    return QTest::qWaitFor(
        [this] { return TUSBData.Connected == 1 && window->SettingsLoaded == 1; }, timeoutMs);
}

ModuleSimulator::Report CommandReport(uint8_t command, std::initializer_list<uint8_t> payload) {
    ModuleSimulator::Report r(65, 0);
    r[1] = command;
    std::copy(payload.begin(), payload.end(), r.begin() + 2);
    return r;
}

bool ConnectedWindow::waitWritten(size_t count, int timeoutMs) {
    return QTest::qWaitFor([&] { return module->writtenReports().size() >= count; }, timeoutMs);
}
