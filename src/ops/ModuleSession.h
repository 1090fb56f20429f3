#pragma once
// One module taken for an operation: its lock first, then its two handles.
#include "Environment.h"
#include "ModuleList.h"
#include "ModuleLock.h"
#include "OpError.h"

#include <memory>

namespace ops {

struct ModuleSession {
    ModuleEntry entry;
    std::unique_ptr<ModuleLock> lock; // null when locks are unavailable on this system
    std::unique_ptr<ModuleLink> link;
};

// Locks and opens `entry` on the thread that may open devices. Returns None, or the error with
// `message` set: InUse for a module another program holds, NoAccess for one this user may not
// open, CannotOpen for one that does not open. A lock the system cannot give is a warning
// (environment.warn), and the session goes on without it.
OpError openSession(const ModuleEntry& entry, Environment& environment, ModuleSession* session,
                    QString* message);

// Whether another program holds `entry`'s lock; the lock is taken and let go at once.
bool heldByAnother(const ModuleEntry& entry, Environment& environment);

// A link's failure as an operation's: Gone is Unplugged, every other one NoAnswer.
OpError opErrorOf(LinkError error);

} // namespace ops
