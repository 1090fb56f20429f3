#include "AccountName.h"

#include <cerrno>
#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace {

// The passwd entry's name, or the number when there is none (a container's user, say).
QString passwdName(uid_t uid) {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    while (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (found && found->pw_name && *found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

} // namespace

QString accountNameOf(unsigned realUid, const QString& sudoUser, const QString& sudoUid) {
    bool isNumber = false;
    const unsigned caller = sudoUid.toUInt(&isNumber);
    // sudo sets both; a SUDO_USER left in a shell of the same user changes nothing.
    if (!sudoUser.isEmpty() && isNumber && caller != realUid)
        return sudoUser;
    return passwdName(uid_t(realUid));
}

QString accountName() {
    return accountNameOf(unsigned(getuid()), qEnvironmentVariable("SUDO_USER"),
                         qEnvironmentVariable("SUDO_UID"));
}
