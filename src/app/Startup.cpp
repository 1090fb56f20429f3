#include "Startup.h"

#include "Appearance.h"
#include "Application.h"
#include "ConversionError.h"
#include "frmMain.h"
#include "HidBackend.h"
#include "Pictures.h"
#include "ProgramWindows.h"

#include <QApplication>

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
    QApplication app(argc, argv);
    app.setApplicationName(Application::Title());
    app.setApplicationDisplayName(Application::Title());
    app.setApplicationVersion(QStringLiteral(KORL_VERSION));
    QuitWatcher quitWatcher;
    app.installEventFilter(&quitWatcher);
    QObject::connect(&app, &QCoreApplication::aboutToQuit,
                     [] { Application::setTerminated(true); });
    installTahomaIfMissing();
    app.setFont(defaultFont());
    installRussianQtTranslation(app);
    QApplication::setWindowIcon(Pictures::programIcon());

    std::unique_ptr<HidBackend> backend;
    std::optional<ProgramWindows> windows;
    bool started = false;
    try {
        backend = hooks.makeBackend();
        windows.emplace(*backend);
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
    if (started)
        app.exec();

    // The windows go before the backend their devices came from.
    windows.reset();
    backend.reset();
    return 0;
}
