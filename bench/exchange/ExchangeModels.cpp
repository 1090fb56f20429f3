/*
 * Runs one status exchange in one of three ways so that their costs can be compared. Two of them
 * fill the shared out report, write it through an extra connection on a detached thread, then pump
 * events until AnswerReceived is set or the passes run out; the third hands over to SendCommand.
 * Failures show only as a higher TUSBData.ErrorCount.
 */
#include "ExchangeModels.h"

#include "Application.h"
#include "Commands.h"
#include "frmMain.h"
#include "frmMainExchange.h"
#include "Limits.h"
#include "ProgramState.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

ExchangeModels::ExchangeModels(HidBackend& backend) : m_channel(std::make_shared<Channel>()) {
    if (!TUSBData.Device)
        return;
    HidOpenResult opened = backend.open(TUSBData.Device->info());
    // Taken before the move below empties opened.connection; it stays null when the open failed,
    // which ready() reports.
    m_connection = opened.connection.get();
    m_channel->connection = std::move(opened.connection);
}

void ExchangeModels::writeOnNewThread() {
    // The old write step: a detached thread with its own copy of the report, waited for through
    // a promise for at most the write limit.
    std::vector<uint8_t> report(TUSBData.OutReport.begin(), TUSBData.OutReport.end());
    report[0] = 0;
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> written = done->get_future();
    // The thread owns the report and shares the promise, so it can finish after the wait below has
    // given up.
    std::thread([channel = m_channel, report = std::move(report), done] {
        {
            std::lock_guard<std::mutex> lock(channel->mutex);
            channel->connection->write(report.data(), report.size());
        }
        done->set_value();
    }).detach();
    if (written.wait_for(WindowLimits::current().WriteLimit) == std::future_status::timeout)
        ++TUSBData.ErrorCount;
}

void ExchangeModels::waitForAnswer(ExchangeModel model, int limit) {
    // Passes process events, so a running poll timer could tick inside the wait.
    SetTimerEnabled(formMain->tmUpdater, false);
    int passes = 0;
    while (!AnswerReceived) {
        if (model == ExchangeModel::OldProgram) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            QCoreApplication::processEvents();
        } else {
            bool passOver = false;
            QTimer pass;
            pass.setTimerType(Qt::PreciseTimer);
            pass.setSingleShot(true);
            QObject::connect(&pass, &QTimer::timeout, [&passOver] { passOver = true; });
            pass.start(1);
            // WaitForMoreEvents blocks, and the 1 ms timer ends the pass if nothing else arrives.
            while (!passOver && !AnswerReceived)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        // With a limit of 3, the fourth pass counts the error.
        if (++passes > limit) {
            ++TUSBData.ErrorCount;
            break;
        }
    }
    AnswerReceived = 0;
    SetTimerEnabled(formMain->tmUpdater, TUSBData.Connected);
}

void ExchangeModels::exchange(ExchangeModel model) {
    if (model == ExchangeModel::Program) {
        SendCommand(CmdStatus, nullptr, 0);
        return;
    }
    ClearOutReport();
    TUSBData.OutReport[1] = CmdStatus;
    // Cleared before the write, or a leftover flag would end the wait at once.
    AnswerReceived = 0;
    writeOnNewThread();
    waitForAnswer(model, WindowLimits::current().AnswerLimitPasses);
}
