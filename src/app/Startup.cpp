#include "Startup.h"

#include "Appearance.h"
#include "Application.h"
#include "ConversionError.h"
#include "frmMain.h"
#include "HidBackend.h"
#include "Pictures.h"
#include "ProgramWindows.h"
#include "TerminationSignals.h"

#include <QApplication>
#include <QStringList>

#include <optional>

namespace {
// The application is asked to quit: a wait running now must end in its current pass.
class QuitWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Quit)
            Application::setTerminated(true);
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

int RunConfigurator(int& argc, char** argv, const StartupHooks& hooks) {
    // The command line as started: QApplication takes its own options (-style, -reverse, ...)
    // out of argv, and the debug words count by their place among all the arguments.
    QStringList commandLine;
    for (int i = 0; i < argc; ++i)
        commandLine << QString::fromLocal8Bit(argv[i]);
    QApplication app(argc, argv);
    // Also what applicationDisplayName() gives. Not set as the display name itself: Qt would
    // then append it to every window's title bar ("... - Инструмент КОРЛ").
    app.setApplicationName(Application::Title());
    app.setApplicationVersion(QStringLiteral(KORL_VERSION));
    QuitWatcher quitWatcher;
    app.installEventFilter(&quitWatcher);
    QObject::connect(&app, &QCoreApplication::aboutToQuit,
                     [] { Application::setTerminated(true); });
    installTahomaIfMissing();
    app.setFont(defaultFont());
    installRussianQtTranslation(app);
    QApplication::setWindowIcon(Pictures::programIcon());
    // Wayland matches windows to the menu entry (and its icon) by the installed .desktop name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.korl.configurator"));

    std::unique_ptr<HidBackend> backend;
    std::optional<ProgramWindows> windows;
    bool started = false;
    try {
        backend = hooks.makeBackend();
        windows.emplace(*backend, commandLine);
        windows->main().show();
        if (hooks.afterShow)
            hooks.afterShow(app, *backend);
        started = true;
    } catch (const ConversionError& e) {
        Application::ShowErrorBox(e.message());
    } catch (...) {
        // Any error of another kind is shown with an empty message.
        Application::ShowErrorBox(QString());
    }
    if (started) {
        // A termination signal closes the main window as its close button does.
        TerminationSignals signalsClose([&windows] { windows->main().close(); });
        app.exec();
    }

    // The windows go before the backend their devices came from.
    windows.reset();
    backend.reset();
    return 0;
}
