#include "StationStartup.h"

#include "Appearance.h"
#include "HidBackend.h"
#include "Pictures.h"
#include "StationArguments.h"
#include "StationWindow.h"
#include "TerminationSignals.h"

#include <QApplication>

#include <optional>

int RunStation(int& argc, char** argv, const StationStartupHooks& hooks) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Рабочее место КОРЛ"));
    installTahomaIfMissing();
    installRussianQtTranslation(app);
    QApplication::setWindowIcon(Pictures::programIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.korl.station"));

    // Qt's own options are out of the arguments by now.
    QString argumentError;
    const StationFormValues values = parseStationArguments(app.arguments().mid(1), &argumentError);

    std::unique_ptr<HidBackend> backend = hooks.makeBackend();
    std::optional<StationWindow> window;
    window.emplace(*backend);
    window->setFormValues(values);
    window->showStartNote(argumentError);
    window->show();
    if (hooks.afterShow)
        hooks.afterShow(app, *backend, *window);
    {
        // A termination signal closes the window as its close button does: the units under
        // way finish first.
        TerminationSignals signalsClose([&window] { window->close(); });
        app.exec();
    }
    // The window (and its station) goes before the backend its modules came from.
    window.reset();
    backend.reset();
    return 0;
}
