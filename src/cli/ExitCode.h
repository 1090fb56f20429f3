#pragma once
// korlctl's exit codes, documented in its help and the README.
enum ExitCode : int {
    ExitDone = 0,
    ExitDifferent = 1,     // read back different, or diff found differences
    ExitBadInput = 2,      // bad command line or file; nothing was sent
    ExitNoModule = 3,      // no such module
    ExitInUse = 4,         // module in use by another program
    ExitNoAnswer = 5,      // no answer from the module (or it was unplugged)
    ExitNotRecorded = 6,   // the record (--report) was not written; modules may have been changed
    ExitOutputFailed = 7,  // standard output could not be written (full disk, closed pipe)
    ExitInterrupted = 130, // stopped by Ctrl+C or SIGTERM; what was done is in the table and record
};
