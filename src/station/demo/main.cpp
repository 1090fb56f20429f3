// korl-station-demo: the station window over simulated units, with a panel to plug them in and
// pull them out (for training, and for tests without hardware).
#include "SimulatedBackend.h"
#include "StationDemoPanel.h"
#include "StationStartup.h"
#include "StationWindow.h"

int main(int argc, char** argv) {
    SimulatedBackend* simulated = nullptr;
    StationStartupHooks hooks;
    hooks.makeBackend = [&] {
        auto made = std::make_unique<SimulatedBackend>();
        simulated = made.get();
        return made;
    };
    // The panel is a window of its own owned by the station window: it goes with it, before the
    // backend.
    hooks.afterShow = [&](QApplication&, HidBackend&, StationWindow& window) {
        auto* panel = new StationDemoPanel(*simulated, &window);
        panel->move(window.x() + window.width() + 16, window.y());
        panel->show();
    };
    return RunStation(argc, argv, hooks);
}
