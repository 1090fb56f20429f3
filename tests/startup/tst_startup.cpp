// An error that escapes start-up shows one error box captioned with the application title (its
// message for the program's own error type, an empty one for any other) and the exit code is 0.
// Each case runs the whole start-up with its own application object, so this suite has its own
// main instead of Qt Test's.
#include "ConversionError.h"
#include "HidBackend.h"
#include "ModalBoxes.h"
#include "Startup.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <stdexcept>

namespace {
int g_failed = 0;
int g_passed = 0;

void check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "PASS" : "FAIL", what);
    ++(ok ? g_passed : g_failed);
}

template <class Error> void runFailingStartup(const char* name, const Error& error,
                                              const QString& expectedText) {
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
} // namespace

int main() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    runFailingStartup("own error type: exit code 0", ConversionError(QStringLiteral("boom")),
                      QStringLiteral("boom."));
    runFailingStartup("other error type: exit code 0", std::runtime_error("hidden"), QString());
    std::printf("%d passed, %d failed\n", g_passed, g_failed);
    return g_failed == 0 ? 0 : 1;
}
