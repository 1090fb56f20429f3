#pragma once
// Shell completion for korlctl, generated from the command and option tables, so that it can
// never offer a command or option the program refuses, nor miss one it takes.
#include "HidBackend.h"

#include <QString>

namespace korlctl {

// The bash script (`complete -F _korlctl korlctl`): command words, subcommands, each command's
// options, `set` keys and, after "=", their values where they are words (on/off, the sleep
// modes, the speeds), --result's words, files of the kinds each place takes (profiles .json,
// values .csv, ledgers .sqlite, ...) with folders, and for -m the attached modules, which it
// asks of korlctl itself through moduleCompletions().
QString bashCompletion();

// The hidden argument the script passes to list the modules for -m.
inline const char* const CompleteModulesArgument = "--complete-modules";

// The paths and serial numbers -m takes, one per line, printable.
QString moduleCompletions(HidBackend& backend);

} // namespace korlctl
