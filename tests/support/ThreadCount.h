#pragma once
// The number of threads of this process, as the system lists them.
#include <QDir>

inline int ThreadCount() {
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}
