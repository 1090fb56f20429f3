#pragma once
// An exclusive, non-waiting lock on a file in a folder of the caller's own (the simulated modules'
// shared lock scope), released by the system when the process ends. One implementation per OS;
// no Qt, so the Windows one compiles anywhere a cross compiler is.
#include <cstdint>
#include <string>

enum class LockFileResult { Locked, Busy, Failed };

// Opens or creates the file at `path` (UTF-8) and locks it. On Locked, *handle is what
// unlockFile takes; on Failed, *error says why. Only a regular file is locked, and opening it
// never waits.
LockFileResult lockFile(const std::string& path, intptr_t* handle, std::string* error);
void unlockFile(intptr_t handle);
