/*
 * Decides where the service listens on Linux and who may talk to it: the socket's name, a folder
 * closed to other users, the uid of a connected peer, and a socket systemd may have passed. The
 * functions share no state except the process environment. Failure comes back as false, -1 or an
 * empty name, with any Russian text going out through the pointer argument.
 */
#include "LocalAccess.h"

#include "PrintableText.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace service {

QString defaultServiceName(QString* error) {
    const QString named = qEnvironmentVariable("KORL_SERVICE");
    if (!named.isEmpty())
        return named;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) {
        *error = QStringLiteral("XDG_RUNTIME_DIR не задана: укажите сокет ключом --socket или "
                                "переменной KORL_SERVICE");
        return {};
    }
    return runtime + QStringLiteral("/korl/service.sock");
}

bool prepareSocketFolder(const QString& name, QString* error) {
    const QString absolute = QFileInfo(name).absolutePath();
    const QByteArray path = QFile::encodeName(absolute);
    const QString folder = printable(absolute); // for messages: a name from outside
    // EEXIST is no failure: the checks below judge the folder already there. Only the last level
    // is made, so a missing parent ends here.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        *error = QStringLiteral("папка %1 не создаётся: %2")
                     .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // lstat: a link in its place is refused too, whoever made it.
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *error = QStringLiteral("%1 не папка").arg(folder);
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        *error = QStringLiteral("папка %1 принадлежит другому пользователю").arg(folder);
        return false;
    }
    // Any bit for group or others refuses the folder: 0755 & 077 leaves 055, while 0700 leaves 0.
    if ((st.st_mode & 077) != 0) {
        *error = QStringLiteral("папка %1 открыта другим (права %2, нужно 0700)")
                     .arg(folder)
                     .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
        return false;
    }
    return true;
}

bool peerAllowed(long long descriptor, QString* who) {
    // The kernel fills this in, so the peer's uid does not rest on anything the client sends.
    struct ucred cred {};
    socklen_t length = sizeof cred;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) {
        *who = QStringLiteral("неизвестный (SO_PEERCRED: %1)")
                   .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    *who = QStringLiteral("uid %1, pid %2").arg(cred.uid).arg(cred.pid);
    return cred.uid == ::geteuid() || cred.uid == 0;
}

long long activatedSocket() {
    const QByteArray pid = qgetenv("LISTEN_PID");
    const QByteArray fds = qgetenv("LISTEN_FDS");
    // Taken out of the environment once read, so child processes do not inherit them; a second
    // call therefore returns -1.
    qunsetenv("LISTEN_PID");
    qunsetenv("LISTEN_FDS");
    qunsetenv("LISTEN_FDNAMES");
    bool pidOk = false, fdsOk = false;
    // LISTEN_PID must name this very process, or the descriptors were meant for another one.
    if (pid.toLongLong(&pidOk) != ::getpid() || !pidOk || fds.toInt(&fdsOk) < 1 || !fdsOk)
        return -1;
    constexpr int ListenFdsStart = 3; // systemd's first passed descriptor
    struct stat st {};
    if (::fstat(ListenFdsStart, &st) != 0 || !S_ISSOCK(st.st_mode))
        return -1;
    return ListenFdsStart;
}

void raiseDescriptorLimit() {
    struct rlimit limit {};
    // A process may raise its soft limit as far as the hard one without privileges.
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace service
