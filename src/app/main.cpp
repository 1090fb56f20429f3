#include "HidapiBackend.h"
#include "ServiceBackend.h"
#include "Startup.h"

int main(int argc, char** argv) {
    StartupHooks hooks;
    hooks.makeBackend = []() -> std::unique_ptr<HidBackend> {
        // When korl-service holds the modules, the window works through it and shares the module
        // with the service's other clients; without one, it opens the modules itself.
        QStringList noChoice;
        QString error;
        if (std::unique_ptr<HidBackend> service =
                serviceclient::serviceBackendFor(&noChoice, &error))
            return service;
        return std::make_unique<HidapiBackend>();
    };
    return RunConfigurator(argc, argv, hooks);
}
