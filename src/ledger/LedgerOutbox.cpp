// The ledger's side of forwarding: a local ledger's queue of rows for a line's database, and the
// server's idempotent write of them.
#include "Ledger.h"
#include "LedgerRowCodec.h"
#include "LedgerSchema.h"

#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

namespace {

bool fail(QString* error, const QString& message) {
    if (error)
        *error = message;
    return false;
}

// LedgerColumns, each taken from the table named `table`.
QString columnsOf(const QString& table) {
    // The split needs LedgerColumns joined by exactly a comma and one space. For `r` the text
    // begins "r.id, r.time_utc"; the prefix is needed because ledger_outbox has a row_id too, and
    // the bare name would be ambiguous in nextUnsent's join.
    QStringList columns;
    for (const QString& column : QString::fromLatin1(LedgerColumns).split(QLatin1String(", ")))
        columns << table + QLatin1Char('.') + column;
    return columns.join(QLatin1String(", "));
}

} // namespace

bool Ledger::queueForForwarding(QSqlQuery& queue, const QString& rowId) {
    queue.bindValue(0, rowId);
    queue.bindValue(1, m_forwardTarget);
    return queue.exec();
}

bool Ledger::hasNoOutbox() const {
    // Only a local ledger queues; one from before forwarding, read as it is, has no queue.
    return m_address.kind != LedgerAddress::Kind::SQLite || (m_readOnly && m_schemaVersion < 4);
}

bool Ledger::unsent(QList<Unsent>* waiting, QString* error, const QString& target) {
    waiting->clear();
    if (hasNoOutbox())
        return true;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    // A row queued as pending and again when completed has two entries but counts once: entries A,
    // A, B give 2. MIN finds the earliest time because times are stored as text that sorts by
    // time; where none of a target's rows is left it is NULL and `oldest` comes out invalid.
    QString sql = QStringLiteral(
        "SELECT o.target, COUNT(DISTINCT o.row_id), MIN(r.time_utc) FROM ledger_outbox o "
        "LEFT JOIN ledger_records r ON r.row_id = o.row_id");
    if (!target.isEmpty())
        sql += QStringLiteral(" WHERE o.target = ?");
    sql += QStringLiteral(" GROUP BY o.target ORDER BY o.target");
    bool ok = q.prepare(sql);
    if (!target.isEmpty())
        q.addBindValue(target);
    ok = ok && q.exec();
    if (!ok)
        return fail(error, QStringLiteral("Журнал «%1» не читается: %2")
                               .arg(m_address.display, describe(q.lastError())));
    while (q.next()) {
        Unsent u;
        u.target = q.value(0).toString();
        u.rows = q.value(1).toLongLong();
        u.oldest = QDateTime::fromString(q.value(2).toString(), Qt::ISODateWithMs);
        waiting->append(u);
    }
    return true;
}

// `limit` counts queue entries, not rows, and `upTo` ends as the seq of the last entry read,
// skipped ones included. Entries 5 (A), 6 (B) and 7 (A) give the rows A and B and upTo 7, which
// markSent then clears together. So `rows` may be empty while `upTo` is above 0: nothing to send,
// but entries to take off.
bool Ledger::nextUnsent(const QString& target, int limit, QList<LedgerRecord>* rows, qint64* upTo,
                        QString* error) {
    rows->clear();
    *upTo = 0;
    if (hasNoOutbox())
        return true;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    bool ok = q.prepare(QStringLiteral("SELECT o.seq, %1 FROM ledger_outbox o LEFT JOIN "
                                       "ledger_records r ON r.row_id = o.row_id WHERE o.target = ? "
                                       "ORDER BY o.seq LIMIT ?")
                            .arg(columnsOf(QStringLiteral("r"))));
    q.addBindValue(target);
    q.addBindValue(limit);
    ok = ok && q.exec();
    if (!ok)
        return fail(error, QStringLiteral("Журнал «%1» не читается: %2")
                               .arg(m_address.display, describe(q.lastError())));
    QSet<QString> taken;
    while (q.next()) {
        *upTo = q.value(0).toLongLong();
        // A row is read in its present form, so a second entry of it (its completion) adds
        // nothing; an entry whose row is gone has nothing to send.
        const LedgerRecord row = readLedgerRecord(q, 1);
        if (row.rowId.isEmpty() || taken.contains(row.rowId))
            continue;
        taken.insert(row.rowId);
        rows->append(row);
    }
    // next() also returns false on an error, which without this check would pass for the end of
    // the queue.
    if (q.lastError().isValid())
        return fail(error, QStringLiteral("Журнал «%1» не читается: %2")
                               .arg(m_address.display, describe(q.lastError())));
    return true;
}

// Call it only once upsertAll has succeeded for the rows up to `upTo`. An entry queued since that
// read has a higher seq, as AUTOINCREMENT never gives a number twice, so a completion written
// while its pending form was being sent stays queued.
bool Ledger::markSent(const QString& target, qint64 upTo, QString* error) {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    bool ok = q.prepare(QStringLiteral("DELETE FROM ledger_outbox WHERE target = ? AND seq <= ?"));
    q.addBindValue(target);
    q.addBindValue(upTo);
    if (!(ok && q.exec()))
        return notWritten(error, describe(q.lastError()));
    return true;
}

bool Ledger::upsertAll(const QList<LedgerRecord>& rows, QString* error) {
    const auto failed = [&](const QString& reason) { return notWritten(error, reason); };
    if (m_readOnly)
        return failed(QStringLiteral("журнал открыт только для чтения"));
    QStringList marks, updates;
    for (const QString& column :
         QString::fromLatin1(LedgerWrittenColumns).split(QLatin1String(", "))) {
        marks << QStringLiteral("?");
        if (column != QLatin1String("row_id"))
            updates << QStringLiteral("%1 = EXCLUDED.%1").arg(column);
    }
    QString reason;
    if (!begin(&reason))
        return failed(reason);
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // The WHERE lets a conflict overwrite a row only while it is still pending. Replaying a
    // finished row then changes nothing yet succeeds, and a late pending form cannot undo a
    // result.
    bool ok =
        q.prepare(QStringLiteral("INSERT INTO ledger_records (%1) VALUES (%2) ON CONFLICT "
                                 "(row_id) DO UPDATE SET %3 WHERE ledger_records.result = ?")
                      .arg(QLatin1String(LedgerWrittenColumns), marks.join(QLatin1String(", ")),
                           updates.join(QLatin1String(", "))));
    for (qsizetype i = 0; ok && i < rows.size(); ++i) {
        const LedgerRecord& r = rows[i];
        const QVariantList values = ledgerRowValues(r);
        for (int column = 0; column < values.size(); ++column)
            q.bindValue(column, values[column]);
        // The 19 column values take positions 0 to 18, so the placeholder in the WHERE is number
        // 19.
        q.bindValue(int(values.size()), QString::fromLatin1(LedgerResult::Pending));
        ok = q.exec();
    }
    if (!ok) {
        reason = describe(q.lastError());
        rollback();
        return failed(reason);
    }
    q.finish();
    return commit(&reason) || failed(reason);
}

// Qt ties a QSqlDatabase to the thread that opened it, so fetch the handle there and hand it to
// the thread that calls cutConnection. It is the driver's own pointer and must not be used after
// the connection closes; a closed connection gives an invalid variant, which cutConnection answers
// with false.
QVariant Ledger::driverHandle() const {
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    return db.isOpen() && db.driver() ? db.driver()->handle() : QVariant();
}
