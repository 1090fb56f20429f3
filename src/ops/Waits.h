#pragma once
// Waits that the interruption flag cuts short, for operations that run on the thread that owns
// their link (status --watch, the reading logger): Ctrl+C is seen within a slice.
#include "Environment.h"
#include "ModuleLink.h"

#include <chrono>

namespace ops {

// One status request whose wait for the answer the flag cuts short: the link's own answer limit
// is one slice, and the slices go on until `answerLimit` has passed.
LinkError interruptibleStatus(ModuleLink& link, const Environment& environment,
                              std::chrono::milliseconds answerLimit, TStatusReport* report);
// Waits up to `pause`, in short slices so that the flag ends the wait at once.
void pauseUnlessInterrupted(const Environment& environment, std::chrono::milliseconds pause);

} // namespace ops
