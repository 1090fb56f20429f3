// korl-window-pictures: writes PNG pictures of the main window and the calibration dialog, drawn
// offscreen with the program's look, so the layout can be looked at without a display.
//
//   korl-window-pictures [--disconnected] [--connected] [folder]
//
// Without a mode both are drawn. The folder defaults to the current one.
#include "Appearance.h"
#include "Application.h"
#include "Pictures.h"
#include "WindowPictures.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("Writes PNG pictures of the main window and the calibration dialog."));
    options.addHelpOption();
    const QCommandLineOption disconnected(
        QStringLiteral("disconnected"),
        QStringLiteral("No module: the windows as after start-up (main-disconnected.png, "
                       "calibration-disconnected.png)."));
    const QCommandLineOption connected(
        QStringLiteral("connected"),
        QStringLiteral("Over one simulated module, settings loaded (main-connected.png, "
                       "calibration-connected.png)."));
    options.addOptions({disconnected, connected});
    options.addPositionalArgument(QStringLiteral("folder"),
                                  QStringLiteral("Where the pictures go (default: current)."),
                                  QStringLiteral("[folder]"));
    options.process(app); // before the Russian texts, so that the help reads in one language

    // The program's start-up look: title, font, Qt's own texts in Russian, icon.
    app.setApplicationName(Application::Title());
    app.setApplicationDisplayName(Application::Title());
    // Pictures in another font or language would mislead: say so, but still draw them.
    if (!installTahomaIfMissing())
        std::fprintf(stderr, "warning: no Tahoma (install fonts-wine); another font is drawn\n");
    app.setFont(defaultFont());
    if (!installRussianQtTranslation(app))
        std::fprintf(stderr, "warning: Qt's Russian translation not found\n");
    QApplication::setWindowIcon(Pictures::programIcon());

    const QStringList folders = options.positionalArguments();
    const QString folder = folders.isEmpty() ? QDir::currentPath() : folders.first();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }
    const bool both = !options.isSet(disconnected) && !options.isSet(connected);
    bool ok = true;
    if (both || options.isSet(disconnected))
        ok = SaveDisconnectedPictures(folder) && ok;
    if (both || options.isSet(connected))
        ok = SaveConnectedPictures(folder) && ok;
    return ok ? 0 : 1;
}
