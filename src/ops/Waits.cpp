/*
 * Both waits run against a steady_clock deadline, so a change of the system time neither stretches
 * nor cuts them, and look at the interruption flag between slices.
 */
#include "Waits.h"

#include "Commands.h"

#include <algorithm>
#include <thread>

namespace ops {

LinkError interruptibleStatus(ModuleLink& link, const Environment& environment,
                              std::chrono::milliseconds answerLimit, TStatusReport* report) {
    // Drained before the request goes out; afterwards it could discard the answer itself.
    link.drain();
    LinkError error = link.write(CmdStatus);
    if (error != LinkError::None)
        return error;
    const auto until = std::chrono::steady_clock::now() + answerLimit;
    // Reads at least once, even with a zero limit or the flag already set. Only NoAnswer is
    // retried, and an interrupted wait returns it too.
    do {
        error = link.readAnswer(report);
    } while (error == LinkError::NoAnswer && !environment.wasInterrupted() &&
             std::chrono::steady_clock::now() < until);
    return error;
}

// The last slice is shortened to what remains: 50 ms is slept as about 20, 20 and 10.
void pauseUnlessInterrupted(const Environment& environment, std::chrono::milliseconds pause) {
    const auto until = std::chrono::steady_clock::now() + pause;
    while (!environment.wasInterrupted() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            until - std::chrono::steady_clock::now(), std::chrono::milliseconds(20)));
}

} // namespace ops
