// An error that escapes start-up shows one error box captioned with the application title (its
// message for the program's own error type, an empty one for any other) and the exit code is 0.
// The debug words among the arguments turn debug mode on and mark the window's caption. Under an X
// server (when one can be started), the title bars carry the windows' captions exactly.
// Each case runs the whole start-up with its own application object, so this suite has its own
// main instead of Qt Test's.
#include "ConversionError.h"
#include "frmCurrentCalibr.h"
#include "frmMain.h"
#include "frmMainExchange.h"
#include "HidBackend.h"
#include "ModalBoxes.h"
#include "NoDevicesBackend.h"
#include "ProgramState.h"
#include "Startup.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <stdexcept>

namespace {
int g_failed = 0;
int g_passed = 0;

void check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "PASS" : "FAIL", what);
    ++(ok ? g_passed : g_failed);
}

template <class Error>
void runFailingStartup(const char* name, const Error& error, const QString& expectedText) {
    std::unique_ptr<ModalBoxes> boxes;
    StartupHooks hooks;
    hooks.makeBackend = [&]() -> std::unique_ptr<HidBackend> {
        boxes = std::make_unique<ModalBoxes>(); // the application object exists by now
        throw error;
    };
    int argc = 1;
    char program[] = "korl-configurator";
    char* argv[] = {program, nullptr};
    const int code = RunConfigurator(argc, argv, hooks);
    check(code == 0, name);
    check(boxes && boxes->seen.size() == 1, "exactly one error box");
    if (boxes && boxes->seen.size() == 1) {
        check(boxes->seen[0].title == QStringLiteral("Инструмент КОРЛ"), "caption is the title");
        check(boxes->seen[0].icon == int(QMessageBox::Critical), "error icon");
        check(boxes->seen[0].text == expectedText, "message");
    }
    boxes.reset();
}
// The debug switch among the arguments: debug mode on and the caption marked, until the window
// is closed; without it neither.
void runWithArguments(const char* name, std::vector<std::string> arguments, bool debug) {
    StartupHooks hooks;
    hooks.makeBackend = [] { return std::make_unique<NoDevicesBackend>(); };
    QString title;
    int mode = -1;
    hooks.afterShow = [&](QApplication&, HidBackend&) {
        title = formMain->windowTitle();
        mode = DebugMode;
        QTimer::singleShot(0, formMain, &QWidget::close);
    };
    arguments.insert(arguments.begin(), "korl-configurator");
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = int(arguments.size());
    DebugMode = 0;
    const int code = RunConfigurator(argc, argv.data(), hooks);
    check(code == 0, name);
    check(mode == (debug ? 1 : 0), "debug mode");
    check(title == (debug ? QStringLiteral("КОРЛ конфигуратор (для ВАРД) [отладка]")
                          : QStringLiteral("КОРЛ конфигуратор (для ВАРД)")),
          "caption");
    DebugMode = 0;
}

// The caption an X window carries, as any other X client reads it.
QString xWindowName(const QString& display, WId window) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-display"), display, QStringLiteral("-id"),
                 QString::number(window), QStringLiteral("-notype"),
                 QStringLiteral("_NET_WM_NAME")});
    if (!xprop.waitForFinished(10000))
        return QStringLiteral("(xprop did not finish)");
    const QString out = QString::fromUtf8(xprop.readAllStandardOutput());
    const qsizetype first = out.indexOf(u'"'), last = out.lastIndexOf(u'"');
    return first >= 0 && last > first ? out.mid(first + 1, last - first - 1) : out;
}

// On a real window system the title bars show the windows' captions exactly: nothing of the
// application's is added to them.
void runUnderX(bool debug) {
#if defined(__SANITIZE_ADDRESS__)
    // libxkbcommon-x11 (Debian 12) reads past an X reply while Qt's xcb platform starts, which
    // AddressSanitizer stops at. The titles are Qt's and the X server's, not a memory matter: the
    // normal build checks them.
    (void)debug;
    std::printf("SKIP: title bars under X (xcb start-up is not clean under AddressSanitizer)\n");
    return;
#endif
    const QString xvfbPath = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfbPath.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty()) {
        std::printf("SKIP: title bars under X (no Xvfb or xprop)\n");
        return;
    }
    QProcess xvfb;
    xvfb.start(xvfbPath, {QStringLiteral("-displayfd"), QStringLiteral("1"),
                          QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QByteArray number;
    while (!number.contains('\n') && xvfb.waitForReadyRead(10000))
        number += xvfb.readAllStandardOutput();
    check(!number.trimmed().isEmpty(), "X server started");
    if (number.trimmed().isEmpty())
        return;
    const std::string display = ":" + number.trimmed().toStdString();

    StartupHooks hooks;
    hooks.makeBackend = [] { return std::make_unique<NoDevicesBackend>(); };
    QString mainTitle, dialogTitle;
    hooks.afterShow = [&](QApplication&, HidBackend&) {
        formCurrentCalibr->show();
        const bool exposed = QTest::qWaitForWindowExposed(formMain) &&
                             QTest::qWaitForWindowExposed(formCurrentCalibr);
        check(exposed, "under X: both windows shown");
        QApplication::sync();
        mainTitle = xWindowName(QString::fromStdString(display), formMain->winId());
        dialogTitle = xWindowName(QString::fromStdString(display), formCurrentCalibr->winId());
        formCurrentCalibr->hide();
        QTimer::singleShot(0, formMain, &QWidget::close);
    };
    std::vector<std::string> arguments{"korl-configurator", "-platform", "xcb", "-display",
                                       display};
    if (debug)
        arguments.insert(arguments.begin() + 1, {"-DORUDO", "-UKFBC"});
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = int(arguments.size());
    DebugMode = 0;
    check(RunConfigurator(argc, argv.data(), hooks) == 0, "under X: exit code 0");
    DebugMode = 0;
    const QString expected = debug ? QStringLiteral("КОРЛ конфигуратор (для ВАРД) [отладка]")
                                   : QStringLiteral("КОРЛ конфигуратор (для ВАРД)");
    check(mainTitle == expected,
          qPrintable(QStringLiteral("main window's X caption: ") + mainTitle));
    check(dialogTitle == QStringLiteral("Настройка и калибровка измерения тока"),
          qPrintable(QStringLiteral("dialog's X caption: ") + dialogTitle));
    xvfb.terminate();
    xvfb.waitForFinished(10000);
}
} // namespace

int main() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    runFailingStartup("own error type: exit code 0", ConversionError(QStringLiteral("boom")),
                      QStringLiteral("boom."));
    runFailingStartup("other error type: exit code 0", std::runtime_error("hidden"), QString());
    runWithArguments("debug switch: exit code 0", {"-dorudo", "-UKFBC"}, true);
    runWithArguments("swapped words: exit code 0", {"-UKFBC", "-DORUDO"}, false);
    // The words count by their place on the command line as started, Qt's own options included.
    runWithArguments("Qt option first: exit code 0", {"-reverse", "-DORUDO", "-UKFBC"}, false);
    runWithArguments("Qt option between: exit code 0", {"-DORUDO", "-style", "fusion", "-UKFBC"},
                     false);
    runWithArguments("Qt option after: exit code 0", {"-DORUDO", "-UKFBC", "-reverse"}, true);
    runUnderX(false);
    runUnderX(true);
    std::printf("%d passed, %d failed\n", g_passed, g_failed);
    return g_failed == 0 ? 0 : 1;
}
