// korlctl: the module from the command line, over the system's HID devices.
#include "ConsoleMain.h"
#include "HidapiBackend.h"
#include "Korlctl.h"

int main(int argc, char* argv[]) {
    return consoleMain(argc, argv, [](const QStringList& args, ConsoleStreams& streams) {
        HidapiBackend backend;
        korlctl::KorlctlContext context(backend, streams.out, streams.err);
        context.interrupted = streams.interrupted;
        const int code = korlctl::runKorlctl(args, context);
        streams.endAtOnce = *context.forwardersLeftRunning > 0;
        return code;
    });
}
