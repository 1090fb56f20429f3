/*
 * Walks the numbered folders of the process root and compares the text of each one's descriptor
 * links with the device path. Name and user are read only after a match, so the many processes
 * that don't hold the node cost no more than the link scan. Nothing resolves the path: a symlink
 * to the node given as the device path matches no holder. A process may end between any two steps,
 * so a failed open leaves an empty field or skips that process, and the scan goes on.
 */
#include "DeviceHolders.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

bool allDigits(const char* name) {
    if (!*name)
        return false;
    for (const char* c = name; *c; ++c)
        if (*c < '0' || *c > '9')
            return false;
    return true;
}

// A small /proc file's first line, at most 4 KiB of it.
QByteArray firstLine(const std::string& path) {
    QFile file(QFile::decodeName(path.c_str()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readLine(4096).trimmed();
}

QString userOf(const std::string& process) {
    QFile file(QFile::decodeName((process + "/status").c_str()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // /proc files report no size, so atEnd() holds from the start: read until a line is empty.
    for (int i = 0; i < 64; ++i) {
        const QByteArray line = file.readLine(4096);
        // A blank line would still carry its newline, so empty means the end or a read error.
        if (line.isEmpty())
            break;
        if (!line.startsWith("Uid:"))
            continue;
        bool ok = false;
        // The first number is the real user id: "Uid:\t1000\t1001\t1001\t1001" is simplified to
        // single spaces and gives 1000.
        const uid_t uid = line.mid(4).simplified().split(' ').value(0).toUInt(&ok);
        if (!ok)
            return {};
        passwd entry{};
        passwd* found = nullptr;
        char buffer[4096];
        // An id without an account also returns 0 but leaves found null, so both are tested. The
        // name points into buffer and is copied before that goes.
        if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
            return QString::fromLocal8Bit(found->pw_name);
        return QString::number(uid);
    }
    return {};
}

bool holds(const std::string& process, const std::string& node, int limit) {
    const std::string folder = process + "/fd";
    const Dir fds(::opendir(folder.c_str()));
    if (!fds)
        return false; // gone, or another user's
    char target[4096];
    int seen = 0;
    while (const dirent* fd = ::readdir(fds.get())) {
        if (!allDigits(fd->d_name))
            continue;
        if (++seen > limit)
            break;
        const std::string link = folder + "/" + fd->d_name;
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        // readlink() adds no terminator, so only the stored length bounds target. Equal lengths
        // keep "/dev/hidraw3" from matching "/dev/hidraw30".
        if (length > 0 && size_t(length) == node.size() &&
            node.compare(0, node.size(), target, size_t(length)) == 0)
            return true;
    }
    return false;
}

} // namespace

std::vector<DeviceHolder> findDeviceHolders(const QString& devicePath, const QString& procRoot,
                                            const HolderScanLimits& limits) {
    std::vector<DeviceHolder> found;
    const std::string node = QFile::encodeName(devicePath).toStdString();
    const std::string root = QFile::encodeName(procRoot).toStdString();
    const Dir processes(::opendir(root.c_str()));
    if (!processes || node.empty())
        return found;
    const std::string self = std::to_string(::getpid());
    int seen = 0;
    while (const dirent* entry = ::readdir(processes.get())) {
        // Skipped before the count, so other entries and this process use up none of
        // limits.processes.
        if (!allDigits(entry->d_name) || self == entry->d_name)
            continue;
        if (++seen > limits.processes)
            break;
        const std::string process = root + "/" + entry->d_name;
        if (!holds(process, node, limits.descriptors))
            continue;
        DeviceHolder holder;
        holder.pid = std::strtoll(entry->d_name, nullptr, 10);
        holder.program = QString::fromLocal8Bit(firstLine(process + "/comm"));
        holder.user = userOf(process);
        found.push_back(holder);
        if (int(found.size()) >= limits.holders)
            break;
    }
    return found;
}
