// korl-station: the production line's station window over the system's HID modules.
#include "HidapiBackend.h"
#include "StationStartup.h"

int main(int argc, char** argv) {
    StationStartupHooks hooks;
    hooks.makeBackend = [] { return std::make_unique<HidapiBackend>(); };
    return RunStation(argc, argv, hooks);
}
