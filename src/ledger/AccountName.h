#pragma once
// The login name of the account a program runs for: the operator a ledger row names unless the
// command line gives one. Never taken from $USER, which is unset under some services, anyone may
// set, and names root under sudo. One implementation per OS.
#include <QString>

// POSIX: the passwd entry of the real user id, or, when sudo ran the program (SUDO_UID names
// another user than the real one), the account that called sudo (SUDO_USER); the number itself
// when the id has no entry. Windows: the account's name as the system gives it (GetUserNameW).
QString accountName();

#ifndef _WIN32
// accountName() with the facts given: the real user id and sudo's SUDO_USER and SUDO_UID (empty
// when unset).
QString accountNameOf(unsigned realUid, const QString& sudoUser, const QString& sudoUid);
#endif
