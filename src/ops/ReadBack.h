#pragma once
// Changes verified by reading back: after sending, status reports are read until the module
// holds what was sent or a limit passes. A change sent but not confirmed is never a success.
#include "SettingsCommands.h"
#include "SettingsFields.h"
#include "StatusExchange.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

// How long read-back goes on, and the pause between its status requests.
struct ReadBackTiming {
    std::chrono::milliseconds limit{2000};
    std::chrono::milliseconds pause{20};
};

// One field that did not come back as sent.
struct Mismatch {
    QString field; // "settings.address", "calibration.coef"
    QString sent;
    QString read;
};

struct ChangeResult {
    LinkError error = LinkError::None; // set when the module stopped answering
    std::vector<Mismatch> mismatches;  // empty with no error: verified
    TStatusReport before;              // the module's state before the change
    bool beforeRead = false;           // `before` (and `after`) hold what the module reported
    TStatusReport after;               // the last status read
    int sent = 0;                      // changing commands written, answered or not
    bool interrupted = false;          // stopped by `stop` before it was verified
    bool verified() const { return error == LinkError::None && !interrupted && mismatches.empty(); }
};

// Reads status reports, starting with `last` (the answer already in hand), until `compare`
// finds nothing different or the limit passes. `compare` lists what differs in a report.
using StatusCompare = std::function<std::vector<Mismatch>(const TStatusReport&)>;
// A set `stop` ends it before the next request.
void readBack(StatusExchange& link, const ReadBackTiming& timing, const StatusCompare& compare,
              ChangeResult& result, const std::atomic<bool>* stop = nullptr);

// The work below in steps, so that one thread can have requests out to several modules at once:
// while not done(), wait until readyAt() (read-back's pauses), begin() sends the next request
// (and may end the work: an error, or `stop` set), and unless that ended it, end() takes the
// answer. Each object belongs to one thread at a time; its link to no other meanwhile.
using StepClock = std::chrono::steady_clock;

// How a caller waits for the next step: the window runs its event loop meanwhile; null sleeps
// the calling thread.
using StepWait = std::function<void(StepClock::time_point until)>;

// Takes `steps` (ReadBackSteps, SettingsChange, any object of their shape) to its end on the
// calling thread.
template <class Steps>
void runSteps(Steps& steps, const std::atomic<bool>* stop, const StepWait& wait = {}) {
    while (!steps.done()) {
        if (steps.readyAt() > StepClock::now()) {
            if (wait)
                wait(steps.readyAt());
            else
                std::this_thread::sleep_until(steps.readyAt());
        }
        steps.begin(stop);
        if (!steps.done())
            steps.end();
    }
}

class ReadBackSteps {
public:
    // Compares the answer in hand at once: done when it matches or no time is left.
    ReadBackSteps(StatusExchange& link, const ReadBackTiming& timing, StatusCompare compare,
                  ChangeResult& result);
    bool done() const { return m_done; }
    StepClock::time_point readyAt() const { return m_readyAt; }
    void begin(const std::atomic<bool>* stop);
    void end();

private:
    void compareLast();

    StatusExchange& m_link;
    const ReadBackTiming m_timing;
    const StatusCompare m_compare;
    ChangeResult& m_result;
    const StepClock::time_point m_deadline;
    StepClock::time_point m_readyAt;
    bool m_done = false;
};

// applySettings() in steps.
class SettingsChange {
public:
    SettingsChange(StatusExchange& link, const SettingsValues& change,
                   const ReadBackTiming& timing);
    SettingsChange(const SettingsChange&) = delete;
    SettingsChange& operator=(const SettingsChange&) = delete;

    bool done() const { return m_stage == Stage::Done; }
    StepClock::time_point readyAt() const;
    void begin(const std::atomic<bool>* stop);
    void end();
    const ChangeResult& result() const { return m_result; }

private:
    enum class Stage { Before, Commands, ReadBack, Done };
    bool stopped(const std::atomic<bool>* stop);
    void startReadBack();

    StatusExchange& m_link;
    const SettingsValues m_change;
    const ReadBackTiming m_timing;
    SettingsValues m_wanted; // the module's state once the change is in
    std::vector<ModuleCommand> m_commands;
    size_t m_next = 0;
    ChangeResult m_result;
    std::optional<ReadBackSteps> m_readBack;
    Stage m_stage = Stage::Before;
};

// The settings of `change` laid over the module's (commandsFor: what differs, the block whole),
// then read back. Fields absent from `change` are left as the module holds them. Once `stop` is
// set (from another thread or a signal handler) nothing more is sent: the exchange under way
// ends within the link's limits and the result is marked interrupted.
ChangeResult applySettings(StatusExchange& link, const SettingsValues& change,
                           const ReadBackTiming& timing, const std::atomic<bool>* stop = nullptr);

std::vector<Mismatch> settingsMismatches(const SettingsValues& wanted, const TStatusReport& read);
