// korl-configurator-demo: the configurator over simulated modules, with a panel to drive them, a
// console on standard input and, with --trace, every report on standard output. The rest of the
// command line goes to the program as it is (its debug words).
#include "DemoSession.h"
#include "frmMain.h"
#include "ReportTap.h"
#include "Startup.h"
#include "TracingBackend.h"

#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    bool trace = false;
    std::vector<char*> args{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--trace") == 0)
            trace = true;
        else
            args.push_back(argv[i]);
    }
    int count = int(args.size());
    args.push_back(nullptr);

    // Made first, so trace times count from the start.
    const auto tap = std::make_shared<ReportTap>(trace);
    TracingBackend* backend = nullptr;
    std::shared_ptr<ModuleSimulator> first;
    StartupHooks hooks;
    hooks.makeBackend = [&] {
        auto made = std::make_unique<TracingBackend>(tap);
        backend = made.get();
        // Plugged in before the program looks, as a module on the desk at start-up.
        first = made->simulated().plugModule();
        return made;
    };
    // The session is a child of the main window: it goes with it, before the backend.
    hooks.afterShow = [&](QApplication&, HidBackend&) {
        new DemoSession(*backend, std::move(first), formMain);
    };
    return RunConfigurator(count, args.data(), hooks);
}
