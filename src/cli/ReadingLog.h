#pragma once
// korlctl log's output: the rows of the reading logger (ops) on standard output, or in a file
// followed by numbered ones at a size, and the log's end as an exit code.
#include "Korlctl.h"
#include "ModuleList.h"
#include "OpsNames.h"
#include "OutputFiles.h"
#include "ReadingLogger.h"

#include <optional>

namespace korlctl {

struct LogFiles {
    QString file; // empty: standard output
    std::optional<qint64> rotateBytes;
};

// Where the rows go: standard output, or a file followed by numbered ones at a size. A rotated
// log "log.csv" goes on in "log.1.csv", "log.2.csv", ...: the first number without a file, so
// nothing is overwritten; every file starts with the header.
class LogOutput : public ReadingSink {
public:
    LogOutput(LogFormat format, const LogFiles& files, QTextStream& out);
    bool open(QString* error);
    // One whole row, written and flushed (to the file system, or out of the stream).
    bool write(const QByteArray& row, QString* error) override;
    // The file deleted, renamed or cut by another program is started again at its path.
    Check check(QString* said, QString* error) override;
    bool close(QString* error);
    // The files written so far, the current one last.
    const QStringList& files() const { return m_files; }

private:
    bool openNext(QString* error);

    const LogFiles m_target;
    QTextStream& m_out;
    QByteArray m_header;
    RecordFile m_file;
    QStringList m_files;
    int m_nextNumber = 1;
};

// Logs `module` by `plan` into `files` until the duration or count is reached or context is
// interrupted. Returns the exit code; reports why on the error stream.
int logToFiles(const LogPlan& plan, const LogFiles& files, const ModuleEntry& module,
               KorlctlContext& context, LogClock& clock);

} // namespace korlctl
