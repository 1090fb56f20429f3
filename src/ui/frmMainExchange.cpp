// The command exchange and the input handler of the main window.
#include "frmMainExchange.h"
#include "Application.h"
#include "Colors.h"
#include "frmMain.h"
#include "Limits.h"
#include "ProgramState.h"
#include "StatusReport.h"
#include "ui_frmMain.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <vector>

void ClearOutReport() {
    TUSBData.OutReport.fill(0);
}
void ClearInReport() {
    TUSBData.InReport.fill(0);
}

void ShowCommunicationError() {
    Ui::TformMain& u = *formMain->ui();
    u.DevConIndicator->setBrushColor(clYellow);
    u.lbSerialNumber->setText(QStringLiteral("[!] Ошибок связи: ") +
                              QString::number(TUSBData.ErrorCount));
}

void SendCommand(uint8_t command, const uint8_t* payload, int length) {
    if (!TUSBData.Connected)
        return;
    ClearOutReport();
    TUSBData.OutReport[1] = command;
    length = std::clamp(length, 0, MaxPayload);
    if (payload && length > 0)
        std::copy(payload, payload + length, TUSBData.OutReport.begin() + 2);
    AnswerReceived = 0;
    if (command != CmdStatus)
        emit formMain->commandSent(command);
    WriteOutReport();
    WaitForAnswer(WindowLimits::current().AnswerLimitPasses);
}

void WriteOutReport() {
    if (!TUSBData.Connected)
        return;
    TUSBData.OutReport[0] = 0;
    const HidCaps caps = TUSBData.Device ? TUSBData.Device->Caps() : HidCaps{};
    OutReportLength = caps.OutputReportByteLength;

    // The device's writer thread gets its own copy of the report, padded with zeros when the
    // device declares a longer output report, so a write that outlives the wait never sees the
    // next report. No event is processed while the write runs. A write still blocked in the
    // device refuses the next one at once; that counts as the time-out it stands for.
    std::vector<uint8_t> report(OutReportLength, 0);
    std::copy_n(TUSBData.OutReport.begin(), std::min<size_t>(OutReportLength, OutReportSize),
                report.begin());
    if (!TUSBData.Device)
        return;
    uint32_t written = 0;
    const HidWriteStatus status = TUSBData.Device->WriteFile(report.data(), report.size(), &written,
                                                             WindowLimits::current().WriteLimit);
    if (status == HidWriteStatus::TimedOut || status == HidWriteStatus::Busy) {
        ++TUSBData.ErrorCount;
        emit formMain->communicationError(TUSBData.ErrorCount);
        if (DebugMode)
            ShowCommunicationError();
        return;
    }
    BytesWritten = written;
}

void WaitForAnswer(int limit) {
    SetTimerEnabled(formMain->tmUpdater, false);
    // The limit counts passes of at least 1 ms each, and the pass that exceeds it ends the wait:
    // so an unanswered wait lasts at least limit + 1 ms. Between events the thread sleeps until
    // the next event (the answer's hand-over, a click, a tick) or the deadline; it does not wake
    // every millisecond. Events that are no answer do not end the wait.
    const QDeadlineTimer deadline(qint64(limit) + 1, Qt::PreciseTimer);
    QTimer wake; // its timer event alone wakes the loop at the deadline
    wake.setTimerType(Qt::PreciseTimer);
    wake.setSingleShot(true);
    while (!AnswerReceived) {
        if (!wake.isActive()) // armed again should it ever fire before the deadline
            wake.start(
                int(std::max<qint64>(1, (deadline.remainingTimeNSecs() + 999999) / 1000000)));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (Application::Terminated())
            break;
        // Checked after the events: an answer handled as the deadline passes comes too late.
        if (deadline.hasExpired()) {
            if (TUSBData.Connected) {
                ++TUSBData.ErrorCount;
                ShowCommunicationError();
                emit formMain->communicationError(TUSBData.ErrorCount);
            }
            break;
        }
    }
    AnswerReceived = 0;
    SetTimerEnabled(formMain->tmUpdater, TUSBData.Connected);
}

void TformMain::tmUpdaterTimer() {
    if (Application::Terminated())
        return;
    if (TUSBData.Connected) {
        SetTimerEnabled(tmUpdater, false);
        SendCommand(CmdStatus, nullptr, 0);
        SetTimerEnabled(tmUpdater, true);
    } else {
        SetTimerEnabled(tmUpdater, false);
    }
}

void TformMain::HIDCtrlDeviceData(const HidDevicePtr& HidDev, uint8_t ReportID, const uint8_t* Data,
                                  int Size) {
    if (HidDev->Attributes().VendorID != uint32_t(TUSBData.VendorID) ||
        HidDev->Attributes().ProductID != uint32_t(TUSBData.ProductID))
        return;
    ClearInReport();
    const int count = std::clamp(Size, 0, InReportSize);
    if (Data && count > 0)
        std::copy(Data, Data + count, TUSBData.InReport.begin());
    TUSBData.LastReportID = ReportID;
    PresentStatus();
    if (TUSBData.InReport[TStatusReport::oEndMark] == StatusMarkValue &&
        TUSBData.InReport[TStatusReport::oStatusMark] == StatusMarkValue) {
        AnswerReceived = 1;
        emit statusReceived(TStatusReport::fromBytes(TUSBData.InReport.data()));
    }
}
