#pragma once
// "Мигнуть": the lamp of one unit blinks so that the operator finds it on the bench.
//
// Threads: the unit is opened on the main thread (where the backend allows it); the blink,
// which holds its link for seconds, runs on a thread of its own, and its end is posted back to
// this object on the main thread. The destructor sets the stop flag and joins: the blink ends
// within a poll slice plus one exchange, and an end still posted is dropped with the object.
#include "Environment.h"
#include "Identify.h"
#include "ModuleSession.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <thread>

class UnitBlink : public QObject {
public:
    // Opens `entry` and starts its blink; `done` runs on the main thread with the operator's
    // message once it ends. Check started() (else message() says why not).
    UnitBlink(const ops::ModuleEntry& entry, ops::Environment& environment,
              const IdentifyTiming& timing, std::function<void(const QString&)> done);
    ~UnitBlink() override;

    bool started() const { return m_thread.joinable(); }
    const QString& message() const { return m_message; }

private:
    ops::ModuleSession m_session;
    QString m_message;
    std::atomic<bool> m_stop{false};
    std::thread m_thread; // last: joined before the session goes
};
