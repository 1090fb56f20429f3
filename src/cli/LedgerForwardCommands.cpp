// The ledger's forwarding from korlctl: `ledger status` (what waits to go to the line's
// database) and `ledger sync` (send it now).
//
// Threads: `ledger sync` runs a LedgerForwarder (its own thread and watchdog) and watches it from
// the main thread, which reads the local ledger's queue on a connection of its own; Ctrl+C or
// SIGTERM stops the forwarder at once, which cuts a statement in flight.
#include "ExitCode.h"
#include "IsoTimeText.h"
#include "JsonOutput.h"
#include "KorlctlCommands.h"
#include "PrintableText.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QThread>

namespace korlctl {

namespace {

// How often `ledger sync` looks at the queue and the forwarder.
constexpr int SyncLookMs = 50;

struct QueueOf {
    QString local;  // the local ledger (its address; empty: the default file)
    QString target; // one line's database, or empty for every one it forwards to
};

// --ledger with a line's database: the default file's queue for it; with a file: that file's.
bool queueOf(const CommandLine& cl, QueueOf* queue, QString* error) {
    const QString address = ledgerAddressOf(cl);
    LedgerAddress parsed;
    if (!parseLedgerAddress(address, &parsed, error))
        return false;
    *queue = {localLedgerAddress(address), isServerLedger(parsed) ? address : QString()};
    return true;
}

QString localPath(const QueueOf& queue) {
    LedgerAddress parsed;
    parseLedgerAddress(queue.local, &parsed, nullptr);
    return parsed.path;
}

// What waits; a local ledger not yet made holds nothing.
bool readUnsent(const QueueOf& queue, KorlctlContext& context, QList<Ledger::Unsent>* waiting,
                QString* error) {
    waiting->clear();
    if (!QFileInfo::exists(localPath(queue)))
        return true;
    const std::unique_ptr<Ledger> ledger =
        Ledger::openForReading(queue.local, error, context.ledgerBusyTimeoutMs);
    return ledger && ledger->unsent(waiting, error, queue.target);
}

// The queue `ledger status` and `ledger sync` work on, and what waits in it; an exit code when
// the command line or the ledger says no.
int readWaiting(const CommandLine& cl, KorlctlContext& context, QueueOf* queue,
                QList<Ledger::Unsent>* waiting) {
    if (!cl.arguments.isEmpty())
        return fail(context, ExitBadInput,
                    QStringLiteral("%1: лишние слова «%2»")
                        .arg(cl.words.join(QLatin1Char(' ')),
                             printable(cl.arguments.join(QLatin1Char(' ')))));
    QString error;
    if (!queueOf(cl, queue, &error) || !readUnsent(*queue, context, waiting, &error))
        return fail(context, OpError::LedgerUnavailable, printable(error));
    return ExitDone;
}

qint64 total(const QList<Ledger::Unsent>& waiting) {
    qint64 rows = 0;
    for (const Ledger::Unsent& u : waiting)
        rows += u.rows;
    return rows;
}

} // namespace

QString unsentText(qint64 rows, const std::optional<ForwarderStatus>& status) {
    QString text = QStringLiteral("Не отправлено на сервер линии записей: %1").arg(rows);
    if (rows > 0 && status && !status->lastError.isEmpty())
        text += QStringLiteral(" (последняя ошибка: %1)").arg(printable(status->lastError));
    return text;
}

int runLedgerStatus(const CommandLine& cl, KorlctlContext& context) {
    QueueOf queue;
    QList<Ledger::Unsent> waiting;
    if (const int code = readWaiting(cl, context, &queue, &waiting))
        return code;
    if (cl.json) {
        QJsonArray targets;
        for (const Ledger::Unsent& u : waiting)
            targets.append(QJsonObject{
                {QStringLiteral("target"), u.target},
                {QStringLiteral("unsent"), u.rows},
                {QStringLiteral("oldestUnsent"),
                 u.oldest.isValid() ? QJsonValue(isoTimeText(u.oldest)) : QJsonValue()}});
        writeJson(context.out, QJsonObject{{QStringLiteral("ledger"), localPath(queue)},
                                           {QStringLiteral("unsent"), total(waiting)},
                                           {QStringLiteral("targets"), targets}});
        return ExitDone;
    }
    context.out << QStringLiteral("Местный журнал: %1\n").arg(printable(localPath(queue)));
    if (waiting.isEmpty())
        context.out << QStringLiteral("Ничего не ждёт отправки на сервер линии\n");
    for (const Ledger::Unsent& u : waiting)
        context.out << QStringLiteral("Не отправлено на сервер линии %1 записей: %2, самая "
                                      "старая от %3\n")
                           .arg(printable(u.target))
                           .arg(u.rows)
                           .arg(u.oldest.toLocalTime().toString(
                               QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    return ExitDone;
}

int runLedgerSync(const CommandLine& cl, KorlctlContext& context) {
    QueueOf queue;
    QList<Ledger::Unsent> waiting;
    if (const int code = readWaiting(cl, context, &queue, &waiting))
        return code;
    QString error;
    // The queue is watched on one connection of this thread's while the forwarder sends.
    std::unique_ptr<Ledger> reader;
    if (!waiting.isEmpty()) {
        reader = Ledger::openForReading(queue.local, &error, context.ledgerBusyTimeoutMs);
        if (!reader)
            return fail(context, OpError::LedgerUnavailable, printable(error));
    }
    QJsonArray sentJson;
    for (const Ledger::Unsent& u : waiting) {
        LedgerForwarder forwarder(queue.local, u.target);
        forwarder.start();
        forwarder.wake();
        QList<Ledger::Unsent> left = {u};
        for (;;) {
            QThread::msleep(SyncLookMs);
            if (context.wasInterrupted()) {
                if (!forwarder.stop(std::chrono::milliseconds(0)))
                    ++*context.forwardersLeftRunning;
                return fail(context, ExitInterrupted,
                            QStringLiteral("прервано; не отправлено на сервер линии %1 "
                                           "записей: %2")
                                .arg(printable(u.target))
                                .arg(total(left)));
            }
            if (!reader->unsent(&left, &error, u.target))
                return fail(context, OpError::LedgerUnavailable, printable(error));
            const ForwarderStatus status = forwarder.status();
            if (total(left) == 0)
                break;
            if (!status.lastError.isEmpty()) {
                if (!forwarder.stop(std::chrono::milliseconds(0)))
                    ++*context.forwardersLeftRunning;
                return fail(context, OpError::LedgerUnavailable,
                            QStringLiteral("на сервер линии %1 не отправлено записей: %2 (%3)")
                                .arg(printable(u.target))
                                .arg(total(left))
                                .arg(printable(status.lastError)));
            }
        }
        const qint64 sent = forwarder.status().sentRows;
        forwarder.stop(std::chrono::milliseconds(0));
        if (cl.json)
            sentJson.append(
                QJsonObject{{QStringLiteral("target"), u.target}, {QStringLiteral("sent"), sent}});
        else
            context.out << QStringLiteral("Отправлено на сервер линии %1 записей: %2\n")
                               .arg(printable(u.target))
                               .arg(sent);
    }
    if (cl.json)
        writeJson(context.out, QJsonObject{{QStringLiteral("targets"), sentJson},
                                           {QStringLiteral("unsent"), 0}});
    else if (waiting.isEmpty())
        context.out << QStringLiteral("Ничего не ждёт отправки на сервер линии\n");
    return ExitDone;
}

} // namespace korlctl
