/*
 * Carries the logger's rows to standard output or to a series of files, and turns the way the log
 * ended into an exit code. logToFiles opens a LogOutput, hands it to logReadings as the sink and
 * closes it afterwards; in between, write and check may replace the current file. An empty target
 * file name selects standard output in each method.
 */
#include "ReadingLog.h"

#include "ConsoleMain.h"
#include "ExitCode.h"
#include "KorlctlCommands.h"
#include "PrintableText.h"
#include "ReadingRow.h"

#include <QFileInfo>

namespace korlctl {

// Formats other than CSV get an empty header, which also makes the size comparison in write start
// from 0.
LogOutput::LogOutput(LogFormat format, const LogFiles& files, QTextStream& out)
    : m_target(files), m_out(out),
      m_header(format == LogFormat::Csv ? readings::csvHeader() : QByteArray()) {}

bool LogOutput::open(QString* error) {
    if (m_target.file.isEmpty()) {
        m_out << QString::fromUtf8(m_header);
        m_out.flush();
        return !outputFailed(m_out);
    }
    m_files << m_target.file;
    return m_file.open(m_target.file, m_header, error);
}

bool LogOutput::openNext(QString* error) {
    if (!m_file.close(error))
        return false;
    // With "logs/log.csv" the suffix is ".csv" and the stem "logs/log", giving "logs/log.1.csv"; a
    // plain "log" gives "log.1". The names are built from the first file, so numbers do not pile
    // up as in "log.1.2.csv".
    const QFileInfo first(m_target.file);
    const QString suffix = first.suffix().isEmpty() ? QString() : QLatin1Char('.') + first.suffix();
    const QString stem = m_target.file.left(m_target.file.size() - suffix.size());
    QString next;
    // exists() follows links and is false for one whose target is gone, so links are tested
    // separately. m_nextNumber has moved on after each try, so a later rotation goes on from
    // there.
    do
        next = QStringLiteral("%1.%2%3").arg(stem).arg(m_nextNumber++).arg(suffix);
    while (QFileInfo::exists(next) || QFileInfo(next).isSymLink());
    m_files << next;
    return m_file.open(next, m_header, error);
}

bool LogOutput::write(const QByteArray& row, QString* error) {
    if (m_target.file.isEmpty()) {
        m_out << QString::fromUtf8(row);
        m_out.flush();
        return !outputFailed(m_out);
    }
    // A file holding more than its header takes no row that would carry it past the size.
    const bool rotate = m_target.rotateBytes && m_file.size() > m_header.size() &&
                        m_file.size() + row.size() > *m_target.rotateBytes;
    // With a limit of 100 bytes, a 20-byte header and 90 bytes in the file, a 15-byte row rotates
    // (105) and a 10-byte row does not (100). A row larger than the limit still goes into a file
    // that holds just its header.
    if (rotate && !openNext(error))
        return false;
    if (m_file.append(row, error))
        return true;
    // A new file that did not take its first row (a full disk) is not left behind empty.
    if (rotate) {
        // After a rotation the last name in m_files is the one openNext added, so the list ends
        // with the previous file again.
        m_file.discardIfUnused();
        m_files.removeLast();
    }
    return false;
}

LogOutput::Check LogOutput::check(QString* said, QString* error) {
    if (m_target.file.isEmpty())
        return Check::Kept;
    const RecordFile::Place place = m_file.place();
    if (place == RecordFile::Place::Same)
        return Check::Kept;
    // After a rotation this is a numbered file, not m_target.file.
    const QString path = m_file.path();
    // The old file is someone else's now (or gone): what it still holds stays with it.
    if (!m_file.close(error) || !m_file.open(path, m_header, error))
        return Check::Failed;
    *said = place == RecordFile::Place::Gone
                ? QStringLiteral("файл «%1» удалён или переименован; запись начата в нём заново")
                      .arg(printable(path))
                : QStringLiteral("файл «%1» укорочен другой программой; запись продолжается в нём")
                      .arg(printable(path));
    return Check::Restarted;
}

bool LogOutput::close(QString* error) {
    return m_target.file.isEmpty() || m_file.close(error);
}

int logToFiles(const LogPlan& plan, const LogFiles& files, const ModuleEntry& module,
               KorlctlContext& context, LogClock& clock) {
    LogOutput output(plan.format, files, context.out);
    QString error;
    if (!output.open(&error))
        return files.file.isEmpty() ? int(ExitOutputFailed) : fail(context, ExitBadInput, error);
    const LogEnd end = logReadings(plan, module, context, clock, output, [&](const QString& note) {
        context.err << QStringLiteral("korlctl: ") << note << '\n';
        context.err.flush();
    });
    if (end.sinkFailed)
        return files.file.isEmpty()
                   ? int(ExitOutputFailed) // consoleMain says why
                   : fail(context, ExitNotRecorded,
                          end.message + QStringLiteral("; записанное раньше сохранено"));
    // Closed before the module's error is reported, so that the file is finished on that path too.
    // A module error outranks a failed close, and a failed close outranks an interruption.
    const bool closed = output.close(&error);
    if (end.error != OpError::None && end.error != OpError::Interrupted)
        return fail(context, end.error, end.message, &module);
    if (!closed)
        return fail(context, ExitNotRecorded, error);
    return end.error == OpError::Interrupted ? int(ExitInterrupted) : int(ExitDone);
}

} // namespace korlctl
