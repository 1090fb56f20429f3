// korlctl-sim: korlctl over simulated modules, for tests and the benchmark. The modules come
// from KORL_SIM_MODULES (see SimModules.h); with --service, the modules of korl-service instead.
// Never installed.
#include "ConsoleMain.h"
#include "Korlctl.h"
#include "ServiceBackend.h"
#include "SimEvents.h"
#include "SimModules.h"

int main(int argc, char* argv[]) {
    return consoleMain(argc, argv, [](const QStringList& given, ConsoleStreams& streams) {
        QStringList args = given;
        // Through a service only when asked (--service): a service of the user's that happens to
        // run must not take the suites' simulated modules' place.
        if (args.contains(QStringLiteral("--service"))) {
            QString error;
            std::unique_ptr<HidBackend> service = serviceclient::serviceBackendFor(&args, &error);
            if (!service) {
                streams.err << QStringLiteral("korlctl: ") << error << '\n';
                return 3;
            }
            korlctl::KorlctlContext context(*service, streams.out, streams.err);
            context.interrupted = streams.interrupted;
            return korlctl::runKorlctl(args, context);
        }
        args.removeAll(QStringLiteral("--direct"));
        SimulatedBackend backend;
        // Timed plugging announces itself as the system would; without it nothing is plugged
        // after the start and the benchmarks scan by hand.
        const QString events = qEnvironmentVariable("KORL_SIM_EVENTS");
        backend.setNotifications(!events.isEmpty());
        // Processes given one folder lock their modules against each other, as on one machine.
        const QString locks = qEnvironmentVariable("KORL_SIM_LOCK_DIR");
        if (!locks.isEmpty())
            backend.shareLocksIn(locks);
        std::vector<std::shared_ptr<ModuleSimulator>> modules;
        try {
            modules = plugSimModules(backend, qEnvironmentVariable("KORL_SIM_MODULES"));
            scheduleSimEvents(backend, modules, events);
        } catch (const std::invalid_argument& error) {
            streams.err << "korlctl-sim: " << error.what() << '\n';
            return 2;
        }
        korlctl::KorlctlContext context(backend, streams.out, streams.err);
        context.interrupted = streams.interrupted;
        const int code = korlctl::runKorlctl(args, context);
        streams.endAtOnce = *context.forwardersLeftRunning > 0;
        return code;
    });
}
