/*
 * Maps operation errors to exit codes and back; the way back loses detail, since several errors
 * can share one code.
 */
#include "ExitCode.h"

namespace korlctl {

using ops::OpError;

int exitCodeOf(OpError error) {
    switch (error) {
    case OpError::None:
        return ExitDone;
    case OpError::Different:
        return ExitDifferent;
    case OpError::Ambiguous:
    case OpError::Refused:
    case OpError::BadInput:
    case OpError::LedgerUnavailable:
        return ExitBadInput;
    case OpError::NoModule:
    case OpError::CannotOpen:
        return ExitNoModule;
    case OpError::InUse:
        return ExitInUse;
    case OpError::NoAnswer:
    case OpError::Unplugged:
        return ExitNoAnswer;
    case OpError::NoAccess:
        return ExitNoAccess;
    case OpError::NotRecorded:
        return ExitNotRecorded;
    case OpError::NotFollowed:
        return ExitNotFollowed;
    case OpError::Interrupted:
        return ExitInterrupted;
    }
    // Reached only by a value outside the cases above; it ends as bad input, never as success.
    return ExitBadInput;
}

QString errorIdOfExitCode(int code) {
    // Codes 2 and 3 each stand for several errors, so their identifiers are fixed here: 3 gives
    // NoModule's, even when CannotOpen caused it.
    switch (code) {
    case ExitOutputFailed:
        return QStringLiteral("output-failed");
    case ExitBadInput:
        return ops::opErrorId(OpError::BadInput);
    case ExitNoModule:
        return ops::opErrorId(OpError::NoModule);
    default:
        break;
    }
    // The first error in list order wins, so for code 5 that order decides between NoAnswer and
    // Unplugged.
    for (OpError error : ops::allOpErrors())
        if (exitCodeOf(error) == code)
            return ops::opErrorId(error);
    return ops::opErrorId(OpError::BadInput);
}

} // namespace korlctl
