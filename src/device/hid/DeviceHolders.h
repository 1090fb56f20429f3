#pragma once
// Which programs have a device node open, where the system can tell: so that "the module is held
// by another program" can name that program. One implementation per OS.
//
// Linux: every /proc/<pid>/fd/* link that points at the node, with the process's name and user.
// The scan is bounded (processes, descriptors per process, holders) and sees the processes whose
// descriptors this user may read: all of them for root, this user's own otherwise (another
// user's program shows as nothing found). Windows names no holder of a HID handle to an ordinary
// program: there the holder is one of ours that keeps a record of its process beside the module's
// lock (DeviceNodeLock_win.cpp), in this session.
//
// Threads: none of its own; any thread.
#include <QString>

#include <vector>

struct DeviceHolder {
    qint64 pid = 0;
    QString program; // the process's own name (outside data: printable() before showing)
    QString user;    // its user's name, or the number where the name is unknown
};

struct HolderScanLimits {
    int processes = 65536;   // /proc entries looked at
    int descriptors = 65536; // descriptors looked at per process
    int holders = 4;         // the scan stops once this many are found
};

// `devicePath` as the system names it ("/dev/hidraw3"); `procRoot` stands for "/proc" (tests give
// a folder of their own). This process itself is never listed.
std::vector<DeviceHolder> findDeviceHolders(const QString& devicePath,
                                            const QString& procRoot = QStringLiteral("/proc"),
                                            const HolderScanLimits& limits = {});

// "korlctl (PID 4321, пользователь ivan)", several joined by ", "; empty for none. Names pass
// through printable().
QString holdersText(const std::vector<DeviceHolder>& holders);
