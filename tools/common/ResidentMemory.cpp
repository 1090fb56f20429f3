/*
 * Takes the process's resident page count from procfs and scales it to KiB.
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
    // Field 0 is the total virtual size; 500 resident pages give 2000.
    return fields.size() > 1 ? fields[1].toLong() * 4 : -1; // pages of 4 KiB
}
