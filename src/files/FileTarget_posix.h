#pragma once
// What a path names, decided before anything is opened (opening some device nodes has effects of
// its own), and the checked primitives the POSIX file functions share.
#include <QByteArray>
#include <QString>

#include <sys/stat.h>

namespace files {

enum class TargetKind {
    Missing, // nothing there yet: a new regular file
    Regular, // replaced or appended to at `native`
    Stream,  // written as it comes: a FIFO, a terminal, /dev/null, or an inherited descriptor
    Refused, // `reason` says why
};

struct Target {
    TargetKind kind = TargetKind::Refused;
    QByteArray native;    // the path to open or replace: a symlink's resolved target
    int inheritedFd = -1; // "-", /dev/stdout, /dev/stderr: written where it is, never closed
    struct stat st = {};  // what was found at `native` (not for Missing and inherited)
    QString reason;       // Russian, for Refused
};

// For writing: "-", /dev/stdout and /dev/stderr are the inherited descriptors. A symlink is
// followed only where the kernel's own protected_symlinks rule would follow it for anyone: not
// when it sits in a sticky world-writable folder and belongs to neither us nor the folder's owner;
// nor is such another user's regular file written.
Target outputTarget(const QString& path);
// For reading: "-" is standard input.
Target inputTarget(const QString& path);

// Opens a Stream target by path and checks that it is still what was found. -1 with *code set.
int openStream(const Target& target, int flags, int* code);
// Opens a regular file by path without waiting (a FIFO put in its place since must not hold the
// open) and checks that it is still a regular file. -1 with *code set.
int openRegular(const QByteArray& native, int flags, int* code);

// Writes all of `data`, through interrupted and partial writes. False with *code set.
bool writeAll(int fd, const char* data, qint64 size, int* code);
// Closes and reports the result (a close can be the first to see a failed write-back).
bool closeChecked(int fd, int* code);

// The path as shown to people: "-" becomes the stream's name; a name is data (printable()).
QString shownName(const QString& path, bool output);

} // namespace files
