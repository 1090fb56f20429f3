#pragma once
// The threads of this process, as the system lists them, less Qt's own pool threads: Qt starts
// those for its own work (more of them on a busy machine) and lets each idle one go only after
// 30 s, so they would make a count of ours come and go with the machine's load.
#include <QDir>
#include <QFile>
#include <QStringList>

// Every thread's name, sorted, Qt's pool threads included (for failure messages).
inline QStringList ThreadNames() {
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(id + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(comm.readAll().trimmed());
    }
    names.sort();
    return names;
}

inline int ThreadCount() {
    int count = 0;
    for (const QString& name : ThreadNames())
        if (name != QLatin1String("Thread (pooled)"))
            ++count;
    return count;
}
