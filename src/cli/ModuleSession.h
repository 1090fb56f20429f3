#pragma once
// One module taken for a command: its lock first, then its two handles.
#include "Korlctl.h"
#include "ModuleList.h"
#include "ModuleLock.h"

#include <memory>

namespace korlctl {

struct ModuleSession {
    ModuleEntry entry;
    std::unique_ptr<ModuleLock> lock; // null when locks are unavailable on this system
    std::unique_ptr<ModuleLink> link;
};

// Locks and opens `entry`. Returns ExitDone, or the exit code with `message` set: ExitInUse for
// a module another program holds, ExitNoModule for one that cannot be opened.
int openSession(const ModuleEntry& entry, KorlctlContext& context, ModuleSession* session,
                QString* message);

// Whether another program holds `entry`'s lock; the lock is taken and let go at once.
bool heldByAnother(const ModuleEntry& entry, KorlctlContext& context);

// The exit code of a link error: every one means the module did not answer.
int exitCodeOf(LinkError error);

} // namespace korlctl
