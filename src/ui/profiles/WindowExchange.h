#pragma once
// The window's own command exchange (SendCommand and the input handler) seen as a StatusExchange,
// so that the operations can change the module in use while the window goes on as in any other
// wait: the poll, device events and every handler run in the nested loop of each exchange.
//
// Threads: main thread only. The window's exchange, its globals and its signals live there; the
// write itself goes to the device's writer thread inside SendCommand, as for every command of the
// window, and the answer comes from the read thread through the input handler.
#include "ReadBack.h"
#include "StatusExchange.h"

#include <QMetaObject>

#include <functional>
#include <memory>

class HidDevice;
class TformMain;

class WindowExchange : public StatusExchange {
public:
    // Bound to the module the window uses now: once it goes, even if another comes in its place,
    // every exchange ends as Gone.
    explicit WindowExchange(TformMain& window);
    ~WindowExchange() override;
    WindowExchange(const WindowExchange&) = delete;
    WindowExchange& operator=(const WindowExchange&) = delete;

    // The whole exchange runs here, in the window's wait for the answer; endExchange hands over
    // what it found.
    LinkError beginExchange(uint8_t command, const uint8_t* payload = nullptr,
                            size_t length = 0) override;
    LinkError endExchange(TStatusReport* answer) override;

    bool moduleGone() const;

    // Run just before a request goes out, with its command code.
    std::function<void(uint8_t command)> beforeRequest;
    // Run once the window's wait for an answer is over: whatever the operator did meanwhile (a
    // cancel) is looked at there, before the next request is decided.
    std::function<void()> afterRequest;

private:
    TformMain& m_window;
    std::shared_ptr<HidDevice> m_device;
    bool m_disconnected = false;
    QMetaObject::Connection m_disconnection;
    LinkError m_answerError = LinkError::NoAnswer;
    TStatusReport m_answer;
};

// Waits until `until` with the window's events processed, sleeping between them; ends early once
// `over` says so (asked after every pass). A nested exchange started meanwhile (the poll, a click)
// runs to its end inside.
void waitProcessingEvents(StepClock::time_point until, const std::function<bool()>& over);
