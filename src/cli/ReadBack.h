#pragma once
// Changes verified by reading back: after sending, status reports are read until the module
// holds what was sent or a limit passes. A change sent but not confirmed is never a success.
#include "ModuleLink.h"
#include "SettingsFields.h"

#include <QString>

#include <atomic>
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
    int sent = 0;                      // changing commands written, answered or not
    bool interrupted = false;          // stopped by `stop` before it was verified
    bool verified() const { return error == LinkError::None && !interrupted && mismatches.empty(); }
};

// Reads status reports, starting with `last` (the answer already in hand), until `compare`
// finds nothing different or the limit passes. `compare` lists what differs in a report.
using StatusCompare = std::function<std::vector<Mismatch>(const TStatusReport&)>;
// A set `stop` ends it before the next request.
void readBack(ModuleLink& link, const ReadBackTiming& timing, const StatusCompare& compare,
              ChangeResult& result, const std::atomic<bool>* stop = nullptr);

// The settings of `change` laid over the module's (commandsFor: what differs, the block whole),
// then read back. Fields absent from `change` are left as the module holds them. Once `stop` is
// set (from another thread or a signal handler) nothing more is sent: the exchange under way
// ends within the link's limits and the result is marked interrupted.
ChangeResult applySettings(ModuleLink& link, const SettingsValues& change,
                           const ReadBackTiming& timing, const std::atomic<bool>* stop = nullptr);

std::vector<Mismatch> settingsMismatches(const SettingsValues& wanted, const TStatusReport& read);
