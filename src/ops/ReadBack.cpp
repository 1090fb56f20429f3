/*
 * Sends a settings change to a module and reads its status until the values match or time runs
 * out. SettingsChange reads the state before, sends the commands and then reads back, with a
 * begin() and end() pair for each exchange. ReadBackSteps does the last stage and can also run
 * alone through readBack(). Both record the outcome in a ChangeResult, and a link error or a stop
 * ends the work.
 */
#include "ReadBack.h"

#include "Commands.h"

#include <thread>

namespace {

bool isSet(const std::atomic<bool>* stop) {
    return stop && stop->load();
}

} // namespace

std::vector<Mismatch> settingsMismatches(const SettingsValues& wanted, const TStatusReport& read) {
    std::vector<Mismatch> out;
    // A field without an actual value becomes a mismatch with an empty `read`.
    for (const FieldDifference& d : differences(wanted, SettingsValues::fromStatus(read)))
        out.push_back({fieldPath(d.field), valueText(d.field, d.wanted),
                       d.actual ? valueText(d.field, *d.actual) : QString()});
    return out;
}

// `result.after` must already hold a report, as it is compared at once. `link` and `result` are
// kept by reference and must outlive the steps. The limit runs from here, not from the first
// request.
ReadBackSteps::ReadBackSteps(StatusExchange& link, const ReadBackTiming& timing,
                             StatusCompare compare, ChangeResult& result)
    : m_link(link), m_timing(timing), m_compare(std::move(compare)), m_result(result),
      m_deadline(StepClock::now() + timing.limit) {
    compareLast();
}

void ReadBackSteps::compareLast() {
    m_result.mismatches = m_compare(m_result.after);
    const StepClock::time_point now = StepClock::now();
    // Ends with the mismatches kept when the next request could not start before the deadline.
    // With a limit of 2000 ms and a pause of 20 ms, a comparison at 1970 ms plans a request for
    // 1990, while one at 1980 is the last.
    if (m_result.mismatches.empty() || now + m_timing.pause >= m_deadline)
        m_done = true;
    else
        m_readyAt = now + m_timing.pause;
}

void ReadBackSteps::begin(const std::atomic<bool>* stop) {
    if (isSet(stop)) {
        m_result.interrupted = true;
        m_done = true;
        return;
    }
    m_result.error = m_link.beginExchange(CmdStatus);
    if (m_result.error != LinkError::None)
        m_done = true;
}

void ReadBackSteps::end() {
    TStatusReport report;
    m_result.error = m_link.endExchange(&report);
    if (m_result.error != LinkError::None) {
        m_done = true;
        return;
    }
    m_result.after = report;
    compareLast();
}

void readBack(StatusExchange& link, const ReadBackTiming& timing, const StatusCompare& compare,
              ChangeResult& result, const std::atomic<bool>* stop) {
    ReadBackSteps steps(link, timing, compare, result);
    runSteps(steps, stop);
}

SettingsChange::SettingsChange(StatusExchange& link, const SettingsValues& change,
                               const ReadBackTiming& timing)
    : m_link(link), m_change(change), m_timing(timing) {}

StepClock::time_point SettingsChange::readyAt() const {
    // The earliest time point means no wait: the first status request and the commands follow one
    // another without a pause.
    return m_stage == Stage::ReadBack ? m_readBack->readyAt() : StepClock::time_point::min();
}

bool SettingsChange::stopped(const std::atomic<bool>* stop) {
    if (!isSet(stop))
        return false;
    m_result.interrupted = true;
    m_stage = Stage::Done;
    return true;
}

void SettingsChange::begin(const std::atomic<bool>* stop) {
    switch (m_stage) {
    case Stage::Before:
        if (stopped(stop))
            return;
        m_result.error = m_link.beginExchange(CmdStatus);
        break;
    case Stage::Commands: {
        if (stopped(stop))
            return;
        const ModuleCommand& command = m_commands[m_next];
        // Counted before the exchange: a command without an answer may still have been carried out.
        ++m_result.sent;
        m_result.error =
            m_link.beginExchange(command.code, command.payload.data(), command.payload.size());
        break;
    }
    case Stage::ReadBack:
        m_readBack->begin(stop);
        if (m_readBack->done())
            m_stage = Stage::Done;
        return;
    case Stage::Done:
        return;
    }
    if (m_result.error != LinkError::None)
        m_stage = Stage::Done;
}

void SettingsChange::end() {
    switch (m_stage) {
    case Stage::Before:
        m_result.error = m_link.endExchange(&m_result.before);
        if (m_result.error != LinkError::None)
            break;
        m_result.beforeRead = true;
        // Read-back starts from `after`: with no command to send it compares this very report, so
        // a change already in place needs no further exchange.
        m_result.after = m_result.before;
        m_wanted = expectedAfter(m_change, m_result.before);
        m_commands = commandsFor(m_change, m_result.before);
        m_stage = Stage::Commands;
        if (m_commands.empty())
            startReadBack();
        return;
    case Stage::Commands:
        m_result.error = m_link.endExchange(&m_result.after);
        if (m_result.error != LinkError::None)
            break;
        // With two commands m_next goes 0, 1, 2, and the second answer starts read-back, which
        // compares that answer first.
        if (++m_next == m_commands.size())
            startReadBack();
        return;
    case Stage::ReadBack:
        m_readBack->end();
        if (m_readBack->done())
            m_stage = Stage::Done;
        return;
    case Stage::Done:
        return;
    }
    // Reached by `break` alone, after a link error; commands not yet sent are dropped.
    m_stage = Stage::Done;
}

void SettingsChange::startReadBack() {
    m_stage = Stage::ReadBack;
    // The lambda holds `this` and the steps refer to m_result, so this object must stay where it
    // is while they exist.
    m_readBack.emplace(
        m_link, m_timing,
        [this](const TStatusReport& r) { return settingsMismatches(m_wanted, r); }, m_result);
    // The constructor has already compared, so the work may be over before a read-back request is
    // sent.
    if (m_readBack->done())
        m_stage = Stage::Done;
}

ChangeResult applySettings(StatusExchange& link, const SettingsValues& change,
                           const ReadBackTiming& timing, const std::atomic<bool>* stop) {
    SettingsChange steps(link, change, timing);
    runSteps(steps, stop);
    return steps.result();
}
