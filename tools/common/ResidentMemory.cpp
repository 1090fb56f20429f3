/*
 * Reads and resets the kernel's memory figures for the calling process through files under /proc.
 */
#include "ResidentMemory.h"

#include <QByteArray>
#include <QFile>
#include <QList>

long residentKiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * 4 : -1; // pages of 4 KiB
}

long peakResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // For "VmHWM:  5120 kB", dropping the six-character label and trimming leaves "5120 kB", whose
    // first word gives 5120.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

bool resetPeakResident() {
    // "5" resets only the peak; the pages themselves are left alone.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    // QFile buffers the write, so only flush() hands it to the kernel and shows whether it was
    // accepted.
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1 && clearRefs.flush();
}
