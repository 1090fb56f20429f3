/*
 * Locks a device node by holding an exclusive flock on an open descriptor. The path is examined,
 * opened and compared with the first look before the flock is tried. Success hands the descriptor
 * to the returned object, and every later failure closes it first.
 */
#include "DeviceNodeLock.h"
#include "FileErrorText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class NodeLock : public HidDeviceLock {
public:
    explicit NodeLock(int fd) : m_fd(fd) {}
    ~NodeLock() override { ::close(m_fd); } // the only descriptor: closing it lets go
private:
    const int m_fd;
};

// status must not be null; detail may be, and is written only here, so Held leaves it untouched.
std::unique_ptr<HidDeviceLock> unavailable(HidLockStatus* status, QString* detail,
                                           const std::string& path, const QString& why) {
    *status = HidLockStatus::Unavailable;
    if (detail)
        *detail = QStringLiteral("%1: %2").arg(QString::fromStdString(path), why);
    return nullptr;
}

} // namespace

std::unique_ptr<HidDeviceLock> lockDeviceNode(const HidDeviceInfo& info, HidLockStatus* status,
                                              QString* detail) {
    const std::string& path = info.path;
    struct stat named = {};
    // lstat does not follow a symbolic link, so a link fails the character device test below.
    if (::lstat(path.c_str(), &named) != 0)
        return unavailable(status, detail, path, fileErrorText(errno));
    if (!S_ISCHR(named.st_mode))
        return unavailable(status, detail, path, QStringLiteral("не символьное устройство"));
    // Read access is what talking to the module needs anyway; O_NONBLOCK and O_NOCTTY so that
    // the open can neither wait nor take a terminal, whatever is found there by then.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0)
        return unavailable(status, detail, path, fileErrorText(errno));
    struct stat opened = {};
    // The path may be replaced between lstat and open. A recreated node that reuses the inode
    // number but has another minor still differs in st_rdev.
    if (::fstat(fd, &opened) != 0 || !S_ISCHR(opened.st_mode) || opened.st_ino != named.st_ino ||
        opened.st_dev != named.st_dev || opened.st_rdev != named.st_rdev) {
        ::close(fd);
        return unavailable(status, detail, path, QStringLiteral("устройство сменилось"));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first because close() may overwrite errno.
        const int code = errno;
        ::close(fd);
        if (code == EWOULDBLOCK) {
            *status = HidLockStatus::Held;
            return nullptr;
        }
        return unavailable(status, detail, path, fileErrorText(code));
    }
    *status = HidLockStatus::Locked;
    return std::make_unique<NodeLock>(fd);
}
