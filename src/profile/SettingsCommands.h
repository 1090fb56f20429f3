#pragma once
// What to send a module so that it holds a change: decided once for the window and korlctl.
#include "SettingsFields.h"

#include <cstdint>
#include <vector>

struct ModuleCommand {
    uint8_t code;
    std::vector<uint8_t> payload;
};

// The commands that lay `change` over the module's `current` state, in table order: the settings
// block whole (the module's own with the change over it) when any of its fields differs, then a
// one-byte command for each flag or output that differs. Nothing for what the module already
// holds.
std::vector<ModuleCommand> commandsFor(const SettingsValues& change, const TStatusReport& current);

// What the module must report once those commands are carried out: its settings block with the
// change over it, and the flags and outputs that `change` names.
SettingsValues expectedAfter(const SettingsValues& change, const TStatusReport& current);
