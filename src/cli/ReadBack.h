#pragma once
// Changes verified by reading back: after sending, status reports are read until the module
// holds what was sent or a limit passes. A change sent but not confirmed is never a success.
#include "ModuleLink.h"
#include "SettingsFields.h"

#include <QString>

#include <chrono>
#include <functional>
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
    TStatusReport after;               // the last status read
    bool verified() const { return error == LinkError::None && mismatches.empty(); }
};

// Reads status reports, starting with `last` (the answer already in hand), until `compare`
// finds nothing different or the limit passes. `compare` lists what differs in a report.
using StatusCompare = std::function<std::vector<Mismatch>(const TStatusReport&)>;
void readBack(ModuleLink& link, const ReadBackTiming& timing, const StatusCompare& compare,
              ChangeResult& result);

// The settings of `change` laid over the module's: its settings-block fields as one CmdSettings
// built from the module's current block, each flag and output as its one-byte command; then
// read back. Fields absent from `change` are left as the module holds them.
ChangeResult applySettings(ModuleLink& link, const SettingsValues& change,
                           const ReadBackTiming& timing);

std::vector<Mismatch> settingsMismatches(const SettingsValues& wanted, const TStatusReport& read);
