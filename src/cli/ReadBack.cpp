/*
 * Sends a module the settings that differ from what it holds, then polls its status until the
 * wanted values show or the time limit passes. One ChangeResult goes through the whole run: the
 * first error or interruption is written there and ends the work, with the reports and the count
 * of sent commands kept as they stood. The stop flag is looked at between exchanges, not during
 * one.
 */
#include "ReadBack.h"

#include "Commands.h"
#include "SettingsCommands.h"

#include <thread>

namespace {
bool stopped(const std::atomic<bool>* stop) {
    return stop && stop->load();
}
} // namespace

std::vector<Mismatch> settingsMismatches(const SettingsValues& wanted, const TStatusReport& read) {
    std::vector<Mismatch> out;
    // A field for which the report gives no value gets a null QString as its read text.
    for (const FieldDifference& d : differences(wanted, SettingsValues::fromStatus(read)))
        out.push_back({fieldPath(d.field), valueText(d.field, d.wanted),
                       d.actual ? valueText(d.field, *d.actual) : QString()});
    return out;
}

void readBack(ModuleLink& link, const ReadBackTiming& timing, const StatusCompare& compare,
              ChangeResult& result, const std::atomic<bool>* stop) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timing.limit;
    for (;;) {
        result.mismatches = compare(result.after);
        // The coming pause is counted in advance: with a limit of 2000 ms and a pause of 20 ms, no
        // new wait starts from 1980 ms on.
        if (result.mismatches.empty() || Clock::now() + timing.pause >= deadline)
            return;
        std::this_thread::sleep_for(timing.pause);
        if (stopped(stop)) {
            result.interrupted = true;
            return;
        }
        // Read into a separate report, so that a failed exchange leaves result.after at the last
        // status compared.
        TStatusReport report;
        const LinkError error = link.exchange(CmdStatus, &report);
        if (error != LinkError::None) {
            result.error = error;
            return;
        }
        result.after = report;
    }
}

ChangeResult applySettings(ModuleLink& link, const SettingsValues& change,
                           const ReadBackTiming& timing, const std::atomic<bool>* stop) {
    ChangeResult result;
    if (stopped(stop)) {
        result.interrupted = true;
        return result;
    }
    result.error = link.exchange(CmdStatus, &result.before);
    if (result.error != LinkError::None)
        return result;
    result.after = result.before;
    const SettingsValues wanted = expectedAfter(change, result.before);
    for (ModuleCommand& command : commandsFor(change, result.before)) {
        if (stopped(stop)) {
            result.interrupted = true;
            return result;
        }
        // Counted before the exchange: a command without an answer may still have been carried out.
        ++result.sent;
        result.error = link.exchange(command.code, &result.after, command.payload.data(),
                                     command.payload.size());
        // mismatches is still empty on this return; error alone keeps the result from counting as
        // verified.
        if (result.error != LinkError::None)
            return result;
    }
    readBack(
        link, timing, [&](const TStatusReport& r) { return settingsMismatches(wanted, r); }, result,
        stop);
    return result;
}
