#include "SettingsCommands.h"

#include "Commands.h"

std::vector<ModuleCommand> commandsFor(const SettingsValues& change, const TStatusReport& current) {
    std::vector<ModuleCommand> commands;
    bool blockSent = false;
    for (const FieldDifference& d : differences(change, SettingsValues::fromStatus(current))) {
        const FieldInfo& info = fieldInfo(d.field);
        if (info.group != FieldGroup::Settings) {
            commands.push_back({info.command, {uint8_t(d.wanted != 0 ? 1 : 0)}});
        } else if (!blockSent) {
            blockSent = true;
            const auto bytes = change.overBlock(settingsBlockOf(current)).toBytes();
            commands.push_back({CmdSettings, {bytes.begin(), bytes.end()}});
        }
    }
    return commands;
}

SettingsValues expectedAfter(const SettingsValues& change, const TStatusReport& current) {
    // The whole block, since it may go out whole; of the flags and outputs only those changed,
    // since the outputs follow the module's own cycle too.
    SettingsValues expected = SettingsValues::fromBlock(change.overBlock(settingsBlockOf(current)));
    for (const FieldInfo& info : settingsFields())
        if (const auto value = change.get(info.field); value && info.group != FieldGroup::Settings)
            expected.set(info.field, *value);
    return expected;
}
