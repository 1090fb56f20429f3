#pragma once
// The ledger of every unit set up: open it once per program (or per thread), write one record
// per unit and operation as it is done, query it later.
//
// Threads: a Ledger owns one Qt SQL connection, which Qt lets only the thread that opened it
// use. Each thread that writes opens a Ledger of its own; the database (SQLite's WAL and busy
// wait, PostgreSQL's transactions) keeps writers from losing each other's records.
//
// Every failure is reported with a Russian message naming the ledger: a record that was not
// written is never passed over in silence. The caller adds which units were already set up.
#include "LedgerAddress.h"
#include "LedgerRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QSqlError;
class QSqlQuery;

class Ledger {
public:
    // How long a write waits for another process holding the ledger before it fails.
    static constexpr int DefaultBusyTimeoutMs = 15000;

    // Opens (creating the default file's folder, or a new database's tables) and migrates a
    // ledger older than this program. A ledger from a newer program is refused and left as it
    // is, as is one that cannot be written, and a database with tables but none of the ledger's.
    // A ledger file (and SQLite's files beside it) is used under the rules of every file we
    // write (OutputFiles.h): never another user's link or file in a sticky world-writable
    // folder. `address` as in LedgerAddress.h; empty is the default file.
    static std::unique_ptr<Ledger> open(const QString& address, QString* error,
                                        int busyTimeoutMs = DefaultBusyTimeoutMs);
    // For listing and export: reads without writing anything (no migration, no write probe;
    // SQLite opens the file read-only, PostgreSQL's session is read-only), so a 0444 file or a
    // role that may only SELECT can be read. A ledger of an older schema is read as it is (the
    // columns it lacks read as absent): migrating needs the write access a reader may not have,
    // and would lock out stations still on the older program. A newer one is refused, as is a
    // database that is not a ledger; an empty one reads as no records. record() is refused.
    static std::unique_ptr<Ledger> openForReading(const QString& address, QString* error,
                                                  int busyTimeoutMs = DefaultBusyTimeoutMs);
    ~Ledger();
    Ledger(const Ledger&) = delete;
    Ledger& operator=(const Ledger&) = delete;

    // How messages name this ledger (the file, or the address without any password).
    QString displayName() const { return m_address.display; }
    LedgerAddress::Kind kind() const { return m_address.kind; }

    // Writes one unit's record in a transaction of its own; empty time, version, station and
    // operator are filled in (stampLedgerRecord). True only once the commit succeeded. A record
    // whose rowId the ledger holds already replaces that row (a pending row completed); one
    // without gets a new id.
    bool record(const LedgerRecord& record, QString* error);
    // Several units' records in one transaction: all committed, or none. For units finished
    // together, whose commits would otherwise wait on the disk one after another.
    bool recordAll(const QList<LedgerRecord>& records, QString* error);

    // Records in time order.
    bool query(const LedgerFilter& filter, QList<LedgerRecord>* rows, QString* error);
    // The same records, each handed to `row` as it is read and none kept: memory stays flat
    // however large the ledger. `row` returns false to stop early (its output failed, say), which
    // is no failure of the ledger's. False when reading fails, after the rows read until then.
    bool forEach(const LedgerFilter& filter, const std::function<bool(const LedgerRecord&)>& row,
                 QString* error);

    // How many records `filter` keeps (its `newest` aside).
    bool count(const LedgerFilter& filter, qint64* rows, QString* error);

    // The newest record of `serial` whose result is LedgerResult::Passed, or none.
    bool lastPassed(const QString& serial, std::optional<LedgerRecord>* row, QString* error);

    // Passed records of one of `commands` made with the profile named `profileName`, whose id
    // is above `afterId`, in time order: what earlier runs of a profile gave their units, read
    // again from where the last call left off.
    bool passedOfProfile(const QString& profileName, const QStringList& commands, qint64 afterId,
                         QList<LedgerRecord>* rows, QString* error);

    // Forwarding to a line's database (LedgerOutbox.cpp). A station's local ledger given a
    // target queues every row it writes for that target, in the row's own transaction.
    void setForwardTarget(const QString& target) { m_forwardTarget = target; }
    const QString& forwardTarget() const { return m_forwardTarget; }
    struct Unsent {
        QString target;
        qint64 rows = 0;  // rows, each once however often it was queued
        QDateTime oldest; // the time of the oldest row waiting
    };
    // What waits to be forwarded, per target (one target, or all when empty).
    bool unsent(QList<Unsent>* waiting, QString* error, const QString& target = {});
    // The next rows waiting for `target`, oldest first and each once, as they stand now (a row
    // completed since it was queued goes in its completed form); *upTo is the last queue entry
    // they cover. No rows: nothing waits.
    bool nextUnsent(const QString& target, int limit, QList<LedgerRecord>* rows, qint64* upTo,
                    QString* error);
    // Those rows are on the server: their queue entries up to `upTo` go.
    bool markSent(const QString& target, qint64 upTo, QString* error);
    // A server: rows written under their own row ids in one transaction. A row the server has
    // already is left as it is, unless it is still pending there (it is completed): a replay
    // after a crash or a lost acknowledgement never duplicates a row.
    bool upsertAll(const QList<LedgerRecord>& rows, QString* error);
    // The driver's connection handle (PGconn* for PostgreSQL), for cutting a statement that
    // does not end; invalid when closed.
    QVariant driverHandle() const;

private:
    Ledger(LedgerAddress address, QString connection, bool readOnly);
    bool queueForForwarding(QSqlQuery& queue, const QString& rowId);
    // False, with "Запись в журнал … не сделана: <reason>" in *error.
    bool notWritten(QString* error, const QString& reason) const;
    bool hasNoOutbox() const;
    static std::unique_ptr<Ledger> open(const QString& address, bool readOnly, QString* error,
                                        int busyTimeoutMs);
    bool connect(int busyTimeoutMs, QString* error);
    bool migrate(QString* error);
    bool inspect(QString* error);
    QString describe(const QSqlError& error) const;
    QString columns() const;
    bool failedRead(const QSqlQuery& query, QString* error) const;
    struct RowStatement;
    bool prepareRowStatements(bool updating, QString* error);
    bool writeRow(RowStatement& statement, const LedgerRecord& row);
    bool begin(QString* error);
    bool commit(QString* error);
    void rollback();

    LedgerAddress m_address;
    QString m_connection; // the Qt SQL connection's name, unique to this object
    int m_busyTimeoutMs = DefaultBusyTimeoutMs;
    bool m_readOnly = false;
    int m_schemaVersion = 0; // as found by a reader; 0: no tables yet, no records
    QString m_forwardTarget;
    // The row statements, prepared at the first write and kept for the next ones: preparing
    // them again for every write cost as much as the rows. Released before the connection.
    std::unique_ptr<RowStatement> m_insert;
    std::unique_ptr<RowStatement> m_update;
    LedgerClock m_clock; // the offset of rows written without a time
};
