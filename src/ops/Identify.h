#pragma once
// Identify: the module blinks its lamp output so that the operator can find it among others,
// then the lamp goes back to what it was, also when the blinking is interrupted or fails. Each
// switch is checked in the lamp state the module reports: one that does not show within its half
// period ends the blinking (the module does not follow; a blink nobody saw is no blink).
//
// Threads: runs on the thread that owns the link, and blocks it for the whole blink. The
// interruption flag is set from elsewhere (a signal handler); it is polled between steps, so an
// interruption ends the blinking within a poll slice plus one exchange.
#include "ModuleLink.h"

#include <QString>

#include <atomic>
#include <chrono>

struct IdentifyTiming {
    std::chrono::milliseconds period{500};        // one on-and-off cycle: 2 Hz
    std::chrono::milliseconds duration{10000};    // how long it blinks unless interrupted
    std::chrono::milliseconds restoreLimit{2000}; // how long the restored lamp is read back
};

struct IdentifyResult {
    bool lampAsBefore = false;         // the lamp holds its earlier state (or was never touched)
    bool interrupted = false;          // the flag ended the blinking early
    bool wasOn = false;                // the lamp's state before
    bool followed = true;              // every switch showed in the module's status
    LinkError error = LinkError::None; // the first failure of the link, if any
    QString message;                   // for the operator, Russian
};

// Blinks the lamp of the module behind `link` and puts it back. `interrupted` may be null.
IdentifyResult identifyModule(ModuleLink& link, const IdentifyTiming& timing,
                              const std::atomic<bool>* interrupted);
