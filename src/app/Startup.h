#pragma once
// The program's start-up and message loop, shared by the real program and the demo.
#include <functional>
#include <memory>

class HidBackend;
class QApplication;

struct StartupHooks {
    // Creates the HID backend once the application object exists.
    std::function<std::unique_ptr<HidBackend>()> makeBackend;
    // Runs after both windows exist and the main window is shown (the demo adds its panel here).
    std::function<void(QApplication&, HidBackend&)> afterShow;
};

// Runs the whole program and returns its exit code, 0 on every path.
int RunConfigurator(int& argc, char** argv, const StartupHooks& hooks);
