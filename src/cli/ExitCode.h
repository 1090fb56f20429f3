#pragma once
// korlctl's exit codes, documented in its help and the README.
#include "OpError.h"

enum ExitCode : int {
    ExitDone = 0,
    ExitDifferent = 1,     // read back different, or diff found differences
    ExitBadInput = 2,      // bad command line or file; nothing was sent
    ExitNoModule = 3,      // no such module
    ExitInUse = 4,         // module in use by another program
    ExitNoAnswer = 5,      // no answer from the module (or it was unplugged)
    ExitNoAccess = 6,      // a module is attached but cannot be opened (permissions: doctor)
    ExitOutputFailed = 7,  // standard output could not be written (full disk, closed pipe)
    ExitNotRecorded = 8,   // the record (--report) was not written; modules may have been changed
    ExitNotFollowed = 9,   // the module answered but did not carry the command out (identify)
    ExitInterrupted = 130, // stopped by Ctrl+C or SIGTERM; what was done is in the table and record
};

namespace korlctl {

// The one table from an operation's error to the exit code it ends korlctl with.
int exitCodeOf(ops::OpError error);
// The identifier an error that ends with `code` carries in --json: the operation's, for codes
// that stand for one; "output-failed" for standard output lost.
QString errorIdOfExitCode(int code);

} // namespace korlctl
