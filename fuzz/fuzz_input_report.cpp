// The main window's input-report handler, in-process and offscreen, on reports of arbitrary
// length and content: the status presentation, the settings load and the answer detection.
//
// Input: byte 0 chooses the case (bit 0: the settings controls load from this report; bit 1:
// the device's identifiers differ from the module's), byte 1 is the report ID, the rest the data.
#include "Commands.h"
#include "frmMain.h"
#include "ProgramWindows.h"
#include "SimulatedBackend.h"

#include <QApplication>

#include <memory>

namespace {

struct Window {
    Window() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz_input_report";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        windows = std::make_unique<ProgramWindows>(backend);
        window = &windows->main();
        HidDeviceInfo info;
        info.vendorId = ModuleVendorId;
        info.productId = ModuleProductId;
        module = std::make_shared<HidDevice>(info, nullptr);
        info.productId = ModuleProductId + 1;
        other = std::make_shared<HidDevice>(info, nullptr);
    }
    std::unique_ptr<QApplication> app;
    SimulatedBackend backend; // no module plugged in: nothing else reaches the window
    std::unique_ptr<ProgramWindows> windows;
    TformMain* window = nullptr;
    HidDevicePtr module, other;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Window* w = new Window; // lives to the end of the process
    if (size < 2)
        return 0;
    w->window->SettingsLoaded = (data[0] & 1) ? 0 : 1;
    const HidDevicePtr& dev = (data[0] & 2) ? w->other : w->module;
    w->window->HIDCtrlDeviceData(dev, data[1], data + 2, int(size - 2));
    QCoreApplication::processEvents(); // what the handler posted (repaints, layout)
    return 0;
}
