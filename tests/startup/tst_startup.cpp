// An error that escapes start-up shows one error box captioned with the application title (its
// message for the program's own error type, an empty one for any other) and the exit code is 0.
// The debug words among the arguments turn debug mode on and mark the window's caption.
// Each case runs the whole start-up with its own application object, so this suite has its own
// main instead of Qt Test's.
#include "ConversionError.h"
#include "frmMain.h"
#include "frmMainExchange.h"
#include "HidBackend.h"
#include "ModalBoxes.h"
#include "NoDevicesBackend.h"
#include "ProgramState.h"
#include "Startup.h"

#include <QApplication>
#include <QMessageBox>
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
} // namespace

int main() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    runFailingStartup("own error type: exit code 0", ConversionError(QStringLiteral("boom")),
                      QStringLiteral("boom."));
    runFailingStartup("other error type: exit code 0", std::runtime_error("hidden"), QString());
    runWithArguments("debug switch: exit code 0", {"-dorudo", "-UKFBC"}, true);
    runWithArguments("swapped words: exit code 0", {"-UKFBC", "-DORUDO"}, false);
    std::printf("%d passed, %d failed\n", g_passed, g_failed);
    return g_failed == 0 ? 0 : 1;
}
