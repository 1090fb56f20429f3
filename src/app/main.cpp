/*
 * Runs the configurator with a factory that supplies HidapiBackend.
 */
#include "HidapiBackend.h"
#include "Startup.h"

int main(int argc, char** argv) {
    StartupHooks hooks;
    hooks.makeBackend = [] { return std::make_unique<HidapiBackend>(); };
    return RunConfigurator(argc, argv, hooks);
}
