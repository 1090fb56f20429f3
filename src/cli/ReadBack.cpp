#include "ReadBack.h"

#include "Commands.h"

#include <thread>

namespace {} // namespace

std::vector<Mismatch> settingsMismatches(const SettingsValues& wanted, const TStatusReport& read) {
    std::vector<Mismatch> out;
    for (const FieldDifference& d : differences(wanted, SettingsValues::fromStatus(read)))
        out.push_back({fieldPath(d.field), valueText(d.field, d.wanted),
                       d.actual ? valueText(d.field, *d.actual) : QString()});
    return out;
}

void readBack(ModuleLink& link, const ReadBackTiming& timing, const StatusCompare& compare,
              ChangeResult& result) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timing.limit;
    for (;;) {
        result.mismatches = compare(result.after);
        if (result.mismatches.empty() || Clock::now() + timing.pause >= deadline)
            return;
        std::this_thread::sleep_for(timing.pause);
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
                           const ReadBackTiming& timing) {
    ChangeResult result;
    result.error = link.exchange(CmdStatus, &result.before);
    if (result.error != LinkError::None)
        return result;
    result.after = result.before;

    // What the module must hold afterwards: the whole block as sent, and each flag sent.
    SettingsValues wanted;
    if (change.hasAny(FieldGroup::Settings)) {
        const TSettingsBlock block = change.overBlock(settingsBlockOf(result.before));
        const auto bytes = block.toBytes();
        result.error = link.exchange(CmdSettings, &result.after, bytes.data(), bytes.size());
        if (result.error != LinkError::None)
            return result;
        wanted = SettingsValues::fromBlock(block);
    }
    for (const FieldInfo& info : settingsFields()) {
        const auto value = change.get(info.field);
        if (info.group == FieldGroup::Settings || !value)
            continue;
        const uint8_t byte = *value ? 1 : 0;
        result.error = link.exchange(fieldCommand(info.field), &result.after, &byte, 1);
        if (result.error != LinkError::None)
            return result;
        wanted.set(info.field, byte);
    }
    readBack(
        link, timing, [&](const TStatusReport& r) { return settingsMismatches(wanted, r); },
        result);
    return result;
}
