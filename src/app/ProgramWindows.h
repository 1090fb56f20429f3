#pragma once
// ProgramWindows: the program's two windows over one HID backend, and the program state they use.
// Made, the state is fresh and formMain and formCurrentCalibr refer to the windows (neither is
// shown yet). Gone, the read threads have stopped, the windows are deleted (the dialog first) and
// the device record has let go of its device object, so the backend it came from may go next.
// The program's start-up, the window suites, the picture tool and the benchmark all use it, so
// each sets the windows up and takes them down in the one order. Main thread only.
#include <QStringList>

#include <memory>

class HidBackend;
class TformCurrentCalibr;
class TformMain;

class ProgramWindows {
public:
    // `backend` must outlive this object; `commandLine` is the command line as started.
    explicit ProgramWindows(HidBackend& backend, const QStringList& commandLine = {});
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    TformMain& main() const { return *m_main; }
    TformCurrentCalibr& calibration() const { return *m_calibration; }

private:
    std::unique_ptr<TformMain> m_main;
    std::unique_ptr<TformCurrentCalibr> m_calibration;
};
