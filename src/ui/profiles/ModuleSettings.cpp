#include "ModuleSettings.h"

#include "Application.h"
#include "frmMain.h"
#include "ProgramState.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

std::optional<TStatusReport> lastStatusReport() {
    const TStatusReport report = TStatusReport::fromBytes(TUSBData.InReport.data());
    if (report.StatusMark != StatusMarkValue)
        return std::nullopt;
    return report;
}

ReloadResult reloadSettings(TformMain& window, int limitMs,
                            const std::function<bool()>& cancelled) {
    // The load belongs to the module in use now: one that goes away, even if another comes in
    // its place during the wait, ends it.
    const auto device = TUSBData.Device;
    window.SettingsLoaded = 0;
    const QDeadlineTimer deadline(limitMs, Qt::PreciseTimer);
    // Wakes the wait up to look at the deadline when no other event comes.
    QTimer tick;
    tick.start(10);
    for (;;) {
        if (Application::Terminated())
            return ReloadResult::Terminated;
        if (!TUSBData.Connected || TUSBData.Device != device)
            return ReloadResult::Disconnected;
        if (window.SettingsLoaded == 1)
            return ReloadResult::Loaded;
        if (cancelled && cancelled())
            return ReloadResult::Cancelled;
        if (deadline.hasExpired())
            return ReloadResult::NoAnswer;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}
