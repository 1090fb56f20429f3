#pragma once
// A main window (and the calibration dialog) over a simulated backend, for the window suites.
#include "frmCurrentCalibr.h"
#include "frmMain.h"
#include "ProgramWindows.h"
#include "SimulatedBackend.h"

#include <memory>

struct ConnectedWindow {
    // Fresh program state; the window is shown, so its first scan follows once events run.
    ConnectedWindow();

    // Waits until the module is in use, its connect-time exchange is over and its settings were
    // loaded (the first answer loads them). False on time-out.
    bool waitConnected(int timeoutMs = 5000);
    // Output reports the module took since the last clear, whole.
    std::vector<ModuleSimulator::Report> written() const { return module->writtenReports(); }
    // Processes events until the module has taken `count` reports since the last clear.
    bool waitWritten(size_t count, int timeoutMs = 3000);

    SimulatedBackend backend;
    std::shared_ptr<ModuleSimulator> module; // plugged in before the window exists, unless null
    ProgramWindows windows;
    TformMain* const window;
    TformCurrentCalibr* const dialog;

    // The same with nothing plugged in.
    static std::unique_ptr<ConnectedWindow> withoutModule();

private:
    explicit ConnectedWindow(bool plugModule);
};

// The report bytes of a command as the exchange writes it: report ID 0, code, payload, zeros.
ModuleSimulator::Report CommandReport(uint8_t command, std::initializer_list<uint8_t> payload = {});

// An input report as the module sends it: report ID 0, then the status record's 64 bytes.
ModuleSimulator::Report InputReport(const TStatusReport& status);
