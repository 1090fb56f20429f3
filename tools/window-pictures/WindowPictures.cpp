#include "WindowPictures.h"

#include "EventWait.h"
#include "frmCurrentCalibr.h"
#include "frmMain.h"
#include "ProgramState.h"
#include "ProgramWindows.h"
#include "SimulatedBackend.h"
#include "ui_frmCurrentCalibr.h"
#include "ui_frmMain.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

bool save(QWidget* widget, const QString& folder, const QString& name) {
    const QString path = QDir(folder).filePath(name);
    if (!widget->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(QDir::toNativeSeparators(path)));
    return true;
}

// Both windows over one backend as the program has them, each picture from the initial state.
struct Windows {
    explicit Windows(HidBackend& backend)
        : owner(backend), main(&owner.main()), dialog(&owner.calibration()) {
        main->show();
    }

    // The program opens the dialog with exec(); show() leaves this code in charge of the loop.
    void showDialog() {
        dialog->show();
        settle(100);
    }

    ProgramWindows owner;
    TformMain* const main;
    TformCurrentCalibr* const dialog;
};

// A module in plausible use: relay and lamp on, 24 V off, input 1 active with its counter,
// battery and supply voltages; it wakes relay and lamp and sleeps under ModBus control; its
// current calibration has a coefficient and shunt parameters with a fraction.
TStatusReport plausibleStatus(TStatusReport r) {
    r.RelayState = 1;
    r.LampState = 1;
    r.Out24VState = 0;
    r.Input2State = 0;
    r.PortCounter = 36; // input 1 becomes active below: 37
    r.Voltage = 12480;
    r.SupplyVoltage = 12050;
    r.VoltageThreshold = 11000;
    r.WakeRelay = 1;
    r.WakeLamp = 1;
    r.SleepMode = 1;
    r.ModbusAddress = 5;
    r.BaudRate = 19200;
    r.RunHours = 0;
    r.RunMinutes = 45;
    r.RunSeconds = 0;
    r.SleepHours = 12;
    r.SleepMinutes = 30;
    r.SleepSeconds = 0;
    r.CurrentCoef = 1234;
    r.ShuntCurrentMax = 75;
    r.ShuntResistance = 0.1f;
    return r;
}

} // namespace

bool SaveDisconnectedPictures(const QString& folder) {
    SimulatedBackend backend; // no module plugged in
    Windows windows(backend);
    settle(300); // the first scan finds nothing
    bool ok = save(windows.main, folder, QStringLiteral("main-disconnected.png"));
    windows.showDialog();
    ok = save(windows.dialog, folder, QStringLiteral("calibration-disconnected.png")) && ok;
    return ok;
}

bool SaveConnectedPictures(const QString& folder) {
    SimulatedBackend backend;
    const std::shared_ptr<ModuleSimulator> module = backend.plugModule();
    module->setMeasurementDrift(false); // the same readings in both pictures
    module->setStatus(plausibleStatus(module->status()));
    module->setInput1(true);
    Windows windows(backend);
    if (!waitUntil([&] { return TUSBData.Connected == 1 && windows.main->SettingsLoaded == 1; },
                   5000)) {
        std::fprintf(stderr, "the simulated module did not connect\n");
        return false;
    }
    settle(300); // one more poll and the repaints
    bool ok = save(windows.main, folder, QStringLiteral("main-connected.png"));

    // The readings reach the dialog with the next status report after it opened.
    windows.showDialog();
    const Ui::TformMain& m = *windows.main->ui();
    const Ui::TformCurrentCalibr& d = *windows.dialog->ui();
    if (!waitUntil([&] { return d.lbCurrCurr->text() == m.lbCurrCurr->text(); }, 2000))
        std::fprintf(stderr, "warning: the dialog's readings were not mirrored\n");
    // As the operator has it before a calculation: the reference current entered.
    d.edCurrentEtalon->setText(QStringLiteral("1900"));
    settle(50);
    ok = save(windows.dialog, folder, QStringLiteral("calibration-connected.png")) && ok;
    return ok;
}
