#pragma once
// The station program's start-up and message loop, shared by korl-station and its demo.
#include <functional>
#include <memory>

class HidBackend;
class QApplication;
class StationWindow;

struct StationStartupHooks {
    // Creates the HID backend once the application object exists.
    std::function<std::unique_ptr<HidBackend>()> makeBackend;
    // Runs once the window is shown (the demo adds its panel here).
    std::function<void(QApplication&, HidBackend&, StationWindow&)> afterShow;
};

// Runs the whole program; its exit code is 0 once the window has closed.
int RunStation(int& argc, char** argv, const StationStartupHooks& hooks);
