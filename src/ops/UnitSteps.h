#pragma once
// Work on one module in steps, so that one thread can have requests out to several modules at
// once: while not done(), wait until readyAt(), begin() sends the next request (and may end the
// work: an error, or `stop` set), and unless that ended it, end() takes the answer. An object
// belongs to one thread at a time, and its module's link to no other meanwhile.
#include "ReadBack.h"

#include <atomic>

namespace ops {

class UnitSteps {
public:
    virtual ~UnitSteps() = default;
    virtual bool done() const = 0;
    virtual StepClock::time_point readyAt() const = 0;
    virtual void begin(const std::atomic<bool>* stop) = 0;
    virtual void end() = 0;
    // Called once on the worker after done(), before the unit is handed back: work that may run
    // in parallel with the other units' (building a ledger row, closing the link).
    virtual void finish() {}
};

// A settings change with its read-back as UnitSteps.
class SettingsChangeSteps : public UnitSteps {
public:
    SettingsChangeSteps(StatusExchange& link, const SettingsValues& change,
                        const ReadBackTiming& timing)
        : m_change(link, change, timing) {}
    bool done() const override { return m_change.done(); }
    StepClock::time_point readyAt() const override { return m_change.readyAt(); }
    void begin(const std::atomic<bool>* stop) override { m_change.begin(stop); }
    void end() override { m_change.end(); }
    const ChangeResult& result() const { return m_change.result(); }

private:
    SettingsChange m_change;
};

} // namespace ops
