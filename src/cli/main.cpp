// korlctl: the module from the command line, over the system's HID devices, or through
// korl-service when one runs for this user (--direct and --service choose).
#include "ConsoleMain.h"
#include "ExitCode.h"
#include "HidapiBackend.h"
#include "Korlctl.h"
#include "ServiceBackend.h"

int main(int argc, char* argv[]) {
    return consoleMain(argc, argv, [](const QStringList& given, ConsoleStreams& streams) {
        QStringList args = given;
        QString error;
        // The service holds the modules while it runs: through it, or not at all.
        std::unique_ptr<HidBackend> backend = serviceclient::serviceBackendFor(&args, &error);
        if (!error.isEmpty()) {
            streams.err << QStringLiteral("korlctl: ") << error << '\n';
            return int(ExitNoModule);
        }
        if (!backend)
            backend = std::make_unique<HidapiBackend>();
        korlctl::KorlctlContext context(*backend, streams.out, streams.err);
        context.interrupted = streams.interrupted;
        const int code = korlctl::runKorlctl(args, context);
        streams.endAtOnce = *context.forwardersLeftRunning > 0;
        return code;
    });
}
