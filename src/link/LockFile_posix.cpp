#include "LockFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

LockFileResult lockFile(const std::string& path, intptr_t* handle, std::string* error) {
    // O_NOFOLLOW: the folder may be shared by every user, so a planted symbolic link must not
    // lead the open elsewhere. A file made by another user may be open to us for reading only,
    // and flock works on any open descriptor.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EACCES)
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = std::strerror(errno);
        return LockFileResult::Failed;
    }
    // Let other users lock it too whatever the umask; fails harmlessly on another user's file.
    (void)::fchmod(fd, 0644);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        ::close(fd);
        if (code == EWOULDBLOCK)
            return LockFileResult::Busy;
        *error = std::strerror(code);
        return LockFileResult::Failed;
    }
    *handle = fd;
    return LockFileResult::Locked;
}

void unlockFile(intptr_t handle) {
    ::close(int(handle)); // closing the only descriptor releases the lock
}
