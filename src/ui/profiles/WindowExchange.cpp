#include "WindowExchange.h"

#include "Commands.h"
#include "frmMain.h"
#include "frmMainExchange.h"
#include "HidDevice.h"
#include "PayloadBlocks.h"
#include "ProgramState.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

WindowExchange::WindowExchange(TformMain& window) : m_window(window), m_device(TUSBData.Device) {
    // A module unplugged and plugged back during one wait gets a new device object, but the
    // window may also take the same one back into use: the disconnection itself is remembered.
    m_disconnection = QObject::connect(&m_window, &TformMain::moduleDisconnected,
                                       [this] { m_disconnected = true; });
}

WindowExchange::~WindowExchange() {
    QObject::disconnect(m_disconnection);
}

bool WindowExchange::moduleGone() const {
    return m_disconnected || !m_device || !TUSBData.Connected || TUSBData.Device != m_device ||
           m_device->readFailedGone();
}

LinkError WindowExchange::beginExchange(uint8_t command, const uint8_t* payload, size_t length) {
    m_answerError = LinkError::NoAnswer;
    if (moduleGone())
        return LinkError::Gone;
    if (beforeRequest)
        beforeRequest(command);
    // The window's copy of the block follows what the module is sent, as after an Apply button:
    // an Apply clicked before the next status report then keeps these values.
    if (command == CmdSettings && payload && length >= size_t(TSettingsBlock::Size))
        SettingsBlock = TSettingsBlock::fromBytes(payload);

    // The input handler emits statusReceived exactly where it sets AnswerReceived, and the wait
    // emits communicationError when its deadline passes without one (or the write timed out):
    // the window's own verdict on this exchange, taken as it is. The last status handled during
    // the wait is the freshest state of the module. A nested exchange run inside the wait (a
    // click before the progress box shows) reports through the same signals; its missing
    // answer then counts here too, which can only make a change unconfirmed, never confirmed.
    bool answered = false;
    int errors = 0;
    const QMetaObject::Connection onAnswer =
        QObject::connect(&m_window, &TformMain::statusReceived, [&](const TStatusReport& status) {
            m_answer = status;
            answered = true;
        });
    const QMetaObject::Connection onError =
        QObject::connect(&m_window, &TformMain::communicationError, [&](int) { ++errors; });
    // WriteOutReport keeps the length of a write the device took; it stays 0 when the write
    // timed out, found the previous one still hanging, or was refused. The window treats these
    // alike (the wait for an answer follows each), so all three come back as the time-out.
    BytesWritten = 0;
    SendCommand(command, payload, int(std::min<size_t>(length, MaxPayload)));
    QObject::disconnect(onAnswer);
    QObject::disconnect(onError);
    const bool written = BytesWritten > 0;

    if (afterRequest)
        afterRequest();
    if (moduleGone())
        return LinkError::Gone;
    if (!written)
        return LinkError::WriteTimedOut;
    m_answerError = answered && errors == 0 ? LinkError::None : LinkError::NoAnswer;
    return LinkError::None;
}

LinkError WindowExchange::endExchange(TStatusReport* answer) {
    if (m_answerError == LinkError::None)
        *answer = m_answer;
    return m_answerError;
}

void waitProcessingEvents(StepClock::time_point until, const std::function<bool()>& over) {
    // One precise timer at the end wakes the loop when nothing else comes, as in the window's
    // wait for an answer: no wake-ups in between.
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    wake.setSingleShot(true);
    for (;;) {
        if (over && over())
            return;
        const auto left = until - StepClock::now();
        if (left <= StepClock::duration::zero())
            return;
        if (!wake.isActive())
            wake.start(int(
                std::max<int64_t>(1, std::chrono::ceil<std::chrono::milliseconds>(left).count())));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}
