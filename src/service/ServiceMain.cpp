/*
 * Runs the service as a program: reads the command line, settles which socket to listen on, builds
 * the backend with real or simulated modules, starts the Service and hands control to Qt's event
 * loop. The order matters, since each later object refers to earlier ones and they are destroyed
 * in reverse when serviceMain returns. The exit code is 2 for a bad command line or no socket
 * name, 1 when the service cannot start, and otherwise what the event loop returns.
 */
#include "ServiceMain.h"

#include "DemoConsole.h"
#include "DemoModules.h"
#include "HidapiBackend.h"
#include "LocalAccess.h"
#include "PrintableText.h"
#include "ReportTap.h"
#include "Service.h"
#include "TerminationSignals.h"
#include "TracingBackend.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

namespace service {

namespace {

constexpr int MaxSimulated = 16;

struct Arguments {
    QString socket;
    QString ledger;
    int simulated = 0; // 0: the real modules
    bool help = false;
    bool version = false;
};

// Reads the whole line before anything is acted on, so an unknown argument after --help is still
// an error. An option given twice keeps its last value.
bool parseArguments(const QStringList& args, Arguments* a, QString* error) {
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Takes the next argument whatever it looks like, so "--socket --help" names a socket
        // "--help". Advancing i here makes the loop skip the value it has used.
        const auto value = [&](QString* out) {
            if (i + 1 >= args.size()) {
                *error = QStringLiteral("после %1 нужно значение").arg(printable(arg));
                return false;
            }
            *out = args[++i];
            return true;
        };
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            a->help = true;
        } else if (arg == QLatin1String("--version")) {
            a->version = true;
        } else if (arg == QLatin1String("--socket")) {
            if (!value(&a->socket))
                return false;
        } else if (arg == QLatin1String("--ledger")) {
            if (!value(&a->ledger))
                return false;
        } else if (arg == QLatin1String("--simulated")) {
            QString n;
            if (!value(&n))
                return false;
            bool ok = false;
            a->simulated = n.toInt(&ok);
            // toInt reports text that is not a number through ok. Zero is refused because it
            // stands for the real modules in Arguments.
            if (!ok || a->simulated < 1 || a->simulated > MaxSimulated) {
                *error = QStringLiteral("--simulated: число модулей от 1 до %1").arg(MaxSimulated);
                return false;
            }
        } else {
            *error = QStringLiteral("неизвестный аргумент «%1» (см. --help)")
                         .arg(printable(arg.left(100)));
            return false;
        }
    }
    return true;
}

// Flushed at once, so that a reader at the other end of a pipe sees the line while the service
// goes on running.
void printLine(FILE* stream, const QString& text) {
    std::fputs(text.toUtf8().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace

QString helpText() {
    return QStringLiteral(
        "Использование: korl-service [--socket ПУТЬ] [--ledger АДРЕС] [--simulated N]\n"
        "\n"
        "Служба модулей КОРЛ: держит подключённые модули и обслуживает клиентов (korlctl,\n"
        "программу, скрипты, клиент на Python) по локальному сокету, JSON-RPC 2.0, один\n"
        "объект JSON в строке.\n"
        "\n"
        "  --socket ПУТЬ     другой сокет (по умолчанию KORL_SERVICE, иначе\n"
        "                    $XDG_RUNTIME_DIR/korl/service.sock; в Windows канал\n"
        "                    korl-service-<пользователь>)\n"
        "  --ledger АДРЕС    журнал изменений (по умолчанию KORL_LEDGER, иначе файл по\n"
        "                    умолчанию)\n"
        "  --simulated N     N имитируемых модулей вместо настоящих; они помнят всё, что им\n"
        "                    отправлено, пока служба работает, и принимают команды консоли\n"
        "                    демонстрации на стандартном вводе (plug N, unplug N, module N,\n"
        "                    set ПОЛЕ ЗНАЧЕНИЕ, answers on|off, delay МС, stall МС, quit)\n"
        "  --version         версия\n"
        "  -h, --help        эта справка\n"
        "\n"
        "Подключаться могут только тот же пользователь и root. Под systemd служба берёт\n"
        "слушающий сокет у korl-service.socket. Протокол: docs/service.md, man korl-service.\n");
}

int serviceMain(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    Arguments args;
    QString error;
    if (!parseArguments(app.arguments(), &args, &error)) {
        printLine(stderr, QStringLiteral("korl-service: ") + error);
        return 2;
    }
    if (args.help) {
        std::fputs(helpText().toUtf8().constData(), stdout);
        return 0;
    }
    if (args.version) {
        printLine(stdout, QStringLiteral("korl-service " KORL_VERSION));
        return 0;
    }
    // Done before clients can connect, since each connection takes a descriptor.
    raiseDescriptorLimit();

    ServiceOptions options;
    // Called once and kept: the call removes systemd's variables, so asking again would give -1.
    options.activatedSocket = activatedSocket();
    options.socketName = args.socket;
    // A socket from systemd needs no name, so the environment is not consulted then. Otherwise
    // --socket comes before the default.
    if (options.activatedSocket < 0 && options.socketName.isEmpty()) {
        options.socketName = defaultServiceName(&error);
        if (options.socketName.isEmpty()) {
            printLine(stderr, QStringLiteral("korl-service: ") + error);
            return 2;
        }
    }
    options.ledgerAddress = args.ledger;

    // The backend: the system's HID devices, or simulated modules kept for the service's life.
    std::unique_ptr<HidBackend> backend;
    // Declared after the backend so that they are destroyed before it: both are built on the
    // tracing backend it owns.
    std::unique_ptr<DemoModules> simulated;
    std::unique_ptr<DemoConsole> console;
    if (args.simulated > 0) {
        // Held by its own type while the modules and the console are built on it. The later move
        // into backend passes on ownership only; the object stays where it is, so their references
        // remain good.
        auto tracing = std::make_unique<TracingBackend>(std::make_shared<ReportTap>(false));
        simulated = std::make_unique<DemoModules>(*tracing, nullptr, nullptr, args.simulated);
        // Modules are numbered from 1: --simulated 3 plugs in 1, 2 and 3. They are there before
        // start() makes its first scan.
        for (int n = 1; n <= args.simulated; ++n)
            simulated->plug(n);
        // Reports answer at once; the console's `delay` makes them slower.
        console = std::make_unique<DemoConsole>(*simulated, *tracing->tap(),
                                                [] { QCoreApplication::quit(); });
        options.extraCapabilities << QStringLiteral("simulated");
        backend = std::move(tracing);
    } else {
        backend = std::make_unique<HidapiBackend>();
    }

    ops::Environment environment(*backend);
    environment.warn = [](const QString& message) {
        printLine(stderr, QStringLiteral("korl-service: предупреждение: ") + message);
    };
    // Options are copied into the service, so the message about the socket below can still read
    // them.
    Service service(*backend, environment, options);
    if (!service.start(&error)) {
        printLine(stderr, QStringLiteral("korl-service: ") + error);
        return 1;
    }
    // Quitting only ends exec(); the service is then destroyed as serviceMain returns, which waits
    // for jobs under way.
    TerminationSignals termination([] { QCoreApplication::quit(); });
    // Console commands are taken only once the service has started, so a "quit" has an event loop
    // to end.
    if (console)
        console->start();
    // Printed only after start() has succeeded, so whoever launched the service can take this line
    // as the sign that clients may connect.
    printLine(stderr, QStringLiteral("korl-service: слушает %1")
                          .arg(options.activatedSocket >= 0 ? QStringLiteral("сокет от systemd")
                                                            : printable(options.socketName)));
    return app.exec();
}

} // namespace service
