#include "LockFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

LockFileResult lockFile(const std::string& path, intptr_t* handle, std::string* error) {
    // O_NONBLOCK and the check below: whatever is found under the name, the open neither waits
    // (a FIFO) nor follows a link, and only a regular file is locked.
    const int fd = ::open(path.c_str(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        *error = std::strerror(errno);
        return LockFileResult::Failed;
    }
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = "not a regular file";
        return LockFileResult::Failed;
    }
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
