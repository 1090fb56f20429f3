#include "Startup.h"

#include "Appearance.h"
#include "Application.h"
#include "ConversionError.h"
#include "frmCurrentCalibr.h"
#include "frmMain.h"
#include "HidBackend.h"
#include "MaskedTimeEdit.h"
#include "Pictures.h"
#include "UsbData.h"

#include <QApplication>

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
    // Also what applicationDisplayName() gives. Not set as the display name itself: Qt would
    // then append it to every window's title bar ("... - Инструмент КОРЛ").
    app.setApplicationName(Application::Title());
    app.setApplicationVersion(QStringLiteral("1.0.7.15"));
    QuitWatcher quitWatcher;
    app.installEventFilter(&quitWatcher);
    QObject::connect(&app, &QCoreApplication::aboutToQuit,
                     [] { Application::setTerminated(true); });
    installTahomaIfMissing();
    app.setFont(defaultFont());
    installRussianQtTranslation(app);
    QApplication::setWindowIcon(Pictures::programIcon());
    MaskedTimeEdit::setInvalidInputHandler(&Application::ShowErrorBox);

    std::unique_ptr<HidBackend> backend;
    std::unique_ptr<TformMain> mainWindow;
    std::unique_ptr<TformCurrentCalibr> calibrationDialog;
    bool started = false;
    try {
        backend = hooks.makeBackend();
        mainWindow = std::make_unique<TformMain>(*backend);
        calibrationDialog = std::make_unique<TformCurrentCalibr>();
        formCurrentCalibr = calibrationDialog.get();
        mainWindow->show();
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

    // Teardown in the reverse order of creation; the device record lets go of its device object
    // before the backend it came from goes.
    calibrationDialog.reset();
    mainWindow.reset();
    TUSBData.Device.reset();
    backend.reset();
    return 0;
}
