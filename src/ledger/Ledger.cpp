#include "Ledger.h"

#include "LedgerRowCodec.h"
#include "LedgerSchema.h"
#include "PrintableText.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>
#include <QVariant>

#include <cstring>

#ifndef _WIN32
#include "FileTarget_posix.h"

#include <QFile>
#endif

namespace {

// Any fixed number: it only keeps two stations from migrating one database at the same time.
constexpr qint64 MigrationLockKey = 0x4B4F524C; // "KORL"

LedgerDialect dialectOf(LedgerAddress::Kind kind) {
    // ODBC serves a shared PostgreSQL ledger from Windows stations.
    return kind == LedgerAddress::Kind::SQLite ? LedgerDialect::SQLite : LedgerDialect::PostgreSQL;
}

enum class Failure { Other, Busy, Denied, ReadOnly };

// Each driver's codes mean what they mean for that driver only: SQLite's are numbers (the low
// byte the primary code), PostgreSQL's SQLSTATEs, some of which look like numbers too (42501 &
// 0xff is SQLite's BUSY).
Failure failureOf(const QSqlError& error, LedgerAddress::Kind kind) {
    const QString code = error.nativeErrorCode();
    if (kind == LedgerAddress::Kind::SQLite) {
        bool numeric = false;
        const int primary = code.toInt(&numeric) & 0xff;
        if (!numeric)
            return Failure::Other;
        switch (primary) {
        case 5: // SQLITE_BUSY
        case 6: // SQLITE_LOCKED
            return Failure::Busy;
        case 8: // SQLITE_READONLY
            return Failure::ReadOnly;
        case 3:  // SQLITE_PERM
        case 23: // SQLITE_AUTH
            return Failure::Denied;
        default:
            return Failure::Other;
        }
    }
    // QPSQL gives the SQLSTATE itself; the ODBC driver's codes may hold it among others.
    const auto is = [&](const char* state) {
        return kind == LedgerAddress::Kind::PostgreSQL ? code == QLatin1String(state)
                                                       : code.contains(QLatin1String(state));
    };
    if (is("55P03") || is("40P01")) // lock_not_available, deadlock_detected
        return Failure::Busy;
    if (is("42501")) // insufficient_privilege
        return Failure::Denied;
    if (is("25006")) // read_only_sql_transaction
        return Failure::ReadOnly;
    return Failure::Other;
}

// Returns false in every case, so a caller can report and leave in one statement; a null `error`
// means that nobody wants the text.
bool fail(QString* error, const QString& message) {
    if (error)
        *error = message;
    return false;
}

bool notALedger(QString* error, const QString& name) {
    return fail(error, QStringLiteral("«%1» — база данных, но не журнал: в ней есть другие "
                                      "таблицы и нет таблиц журнала; она не изменена")
                           .arg(name));
}

#ifndef _WIN32
// The ledger file and the companions SQLite keeps beside it (where it resolved the ledger's
// links) follow the rules of every file we write: another user's link or file in a sticky
// world-writable folder is theirs, and what it holds (a -wal is replayed into the ledger) is
// not ours to trust. *opened is the file to open, the ledger's links resolved.
bool checkLedgerFile(const QString& path, bool mayCreate, QString* opened, QString* reason) {
    const files::Target target = files::outputTarget(path);
    if (target.kind == files::TargetKind::Refused)
        return fail(reason, target.reason);
    if (target.kind == files::TargetKind::Stream)
        return fail(reason, QStringLiteral("это не обычный файл"));
    if (target.kind == files::TargetKind::Missing && !mayCreate)
        return fail(reason, QStringLiteral("файл не найден"));
    *opened = QFile::decodeName(target.native);
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const QString companion = *opened + QLatin1String(suffix);
        const files::Target t = files::outputTarget(companion);
        if (t.kind == files::TargetKind::Refused || t.kind == files::TargetKind::Stream)
            return fail(reason,
                        QStringLiteral("его файл «%1»: %2")
                            .arg(printable(companion), t.kind == files::TargetKind::Stream
                                                           ? QStringLiteral("это не обычный файл")
                                                           : t.reason));
    }
    return true;
}
#endif

// Alike as a bound value: a null text (bound as NULL) is not an empty one, nor -0.0 0.0.
bool same(const QString& a, const QString& b) {
    return a.isNull() == b.isNull() && a == b;
}
bool same(const std::optional<double>& a, const std::optional<double>& b) {
    return a.has_value() == b.has_value() && (!a || std::memcmp(&*a, &*b, sizeof(double)) == 0);
}
bool same(int a, int b) {
    return a == b;
}
bool same(const QDateTime& a, const QDateTime& b) {
    return a == b; // the same moment has the same text
}

} // namespace

// A row statement and the row whose values it holds bound. Qt keeps bound values from one
// execution to the next, so only what differs from the last row is bound again: most columns
// of a run's rows are the same, and binding a value cost more than SQLite's writing it.
struct Ledger::RowStatement {
    explicit RowStatement(const QSqlDatabase& db) : query(db) {}
    QSqlQuery query;
    std::optional<LedgerRecord> bound;
};

Ledger::Ledger(LedgerAddress address, QString connection, bool readOnly)
    : m_address(std::move(address)), m_connection(std::move(connection)), m_readOnly(readOnly) {}

QString Ledger::describe(const QSqlError& error) const {
    switch (failureOf(error, m_address.kind)) {
    case Failure::Busy:
        return QStringLiteral("журнал занят другой программой (%1)").arg(error.text());
    case Failure::Denied:
        return QStringLiteral("нет прав доступа к журналу (%1)").arg(error.text());
    case Failure::ReadOnly:
        return QStringLiteral("журнал доступен только для чтения (%1)").arg(error.text());
    case Failure::Other:
        break;
    }
    return error.text();
}

// A ledger of schema 1 lacks the calibration columns: a reader takes them as absent.
QString Ledger::columns() const {
    QString columns = QLatin1String(LedgerColumns);
    if (m_readOnly && m_schemaVersion < 2)
        columns.replace(QLatin1String("calibration_coefficient, shunt_current, resistance"),
                        QLatin1String("NULL, NULL, NULL"));
    // Nor has a ledger before schema 3 row ids.
    if (m_readOnly && m_schemaVersion < 3)
        columns.replace(QLatin1String(", row_id"), QLatin1String(", NULL"));
    return columns;
}

Ledger::~Ledger() {
    m_insert.reset();
    m_update.reset();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    } // no handle to the connection may outlive it when it is removed
    QSqlDatabase::removeDatabase(m_connection);
}

std::unique_ptr<Ledger> Ledger::open(const QString& address, QString* error, int busyTimeoutMs) {
    return open(address, false, error, busyTimeoutMs);
}

std::unique_ptr<Ledger> Ledger::openForReading(const QString& address, QString* error,
                                               int busyTimeoutMs) {
    return open(address, true, error, busyTimeoutMs);
}

std::unique_ptr<Ledger> Ledger::open(const QString& addressText, bool readOnly, QString* error,
                                     int busyTimeoutMs) {
    LedgerAddress address;
    if (!parseLedgerAddress(addressText, &address, error))
        return nullptr;
    std::unique_ptr<Ledger> ledger(new Ledger(
        address, QStringLiteral("korl-ledger-") + QUuid::createUuid().toString(), readOnly));
    if (!ledger->connect(busyTimeoutMs, error) ||
        !(readOnly ? ledger->inspect(error) : ledger->migrate(error)))
        return nullptr;
    return ledger;
}

bool Ledger::connect(int busyTimeoutMs, QString* error) {
    m_busyTimeoutMs = busyTimeoutMs;
    const QString name = m_address.display;
    const char* driver = m_address.kind == LedgerAddress::Kind::SQLite       ? "QSQLITE"
                         : m_address.kind == LedgerAddress::Kind::PostgreSQL ? "QPSQL"
                                                                             : "QODBC";
    if (!QSqlDatabase::isDriverAvailable(QLatin1String(driver)))
        return fail(error, QStringLiteral("Журнал «%1» недоступен: не установлен драйвер Qt SQL %2")
                               .arg(name, QLatin1String(driver)));
    QSqlDatabase db = QSqlDatabase::addDatabase(QLatin1String(driver), m_connection);
    switch (m_address.kind) {
    case LedgerAddress::Kind::SQLite: {
        const QFileInfo file(m_address.path);
        if (file.exists() && !file.isFile())
            return fail(error,
                        QStringLiteral("Журнал «%1» недоступен: это не обычный файл").arg(name));
        if (m_readOnly && !file.exists()) // a reader creates nothing
            return fail(error, QStringLiteral("Журнал «%1» не найден").arg(name));
        if (!m_readOnly && m_address.path == defaultLedgerPath() &&
            !QDir().mkpath(file.absolutePath()))
            return fail(error,
                        QStringLiteral("Журнал «%1» недоступен: не удалось создать папку «%2»")
                            .arg(name, printable(file.absolutePath())));
        QString opened = m_address.path;
#ifndef _WIN32
        QString reason;
        if (!checkLedgerFile(m_address.path, !m_readOnly, &opened, &reason))
            return fail(error, QStringLiteral("Журнал «%1» недоступен: %2").arg(name, reason));
#endif
        db.setDatabaseName(opened);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs) +
                             (m_readOnly ? QStringLiteral(";QSQLITE_OPEN_READONLY") : QString()));
        break;
    }
    case LedgerAddress::Kind::PostgreSQL:
        db.setHostName(m_address.host);
        if (m_address.port > 0)
            db.setPort(m_address.port);
        db.setUserName(m_address.user);
        db.setDatabaseName(m_address.database);
        db.setConnectOptions(m_address.connectOptions);
        break;
    case LedgerAddress::Kind::Odbc:
        db.setDatabaseName(m_address.odbcConnection);
        // The driver's bounds on logging in and on every later request.
        db.setConnectOptions(
            QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%2")
                .arg(m_address.connectTimeoutS)
                .arg(m_address.statementTimeoutS));
        break;
    }
    if (!db.open())
        return fail(
            error,
            QStringLiteral("Журнал «%1» не открывается: %2").arg(name, db.lastError().text()));

    QSqlQuery q(db);
    if (m_address.kind == LedgerAddress::Kind::SQLite) {
        // Readers never block the writer, and a record is on disk once committed.
        if (!m_readOnly && !q.exec(QStringLiteral("PRAGMA synchronous = FULL")))
            return fail(error, QStringLiteral("Журнал «%1» не открывается: %2")
                                   .arg(name, describe(q.lastError())));
    } else {
        // A write waits for a locked table as long as SQLite would wait for a busy file; the
        // server's notices (a table that already exists) are not for the operator; a reader's
        // session cannot write even by mistake.
        if (!q.prepare(QStringLiteral("SELECT set_config('lock_timeout', ?, false), "
                                      "set_config('client_min_messages', 'warning', false), "
                                      "set_config('default_transaction_read_only', ?, false), "
                                      "set_config('statement_timeout', ?, false)")))
            return fail(error, QStringLiteral("Журнал «%1» не открывается: %2")
                                   .arg(name, describe(q.lastError())));
        q.addBindValue(QStringLiteral("%1ms").arg(busyTimeoutMs));
        q.addBindValue(m_readOnly ? QStringLiteral("on") : QStringLiteral("off"));
        // A writer's statement is bounded on the server as well (a reader's may stream for long).
        q.addBindValue(QString::number(m_readOnly ? 0 : m_address.statementTimeoutS * 1000));
        if (!q.exec())
            return fail(error, QStringLiteral("Журнал «%1» не открывается: %2")
                                   .arg(name, describe(q.lastError())));
    }
    return true;
}

bool Ledger::begin(QString* error) {
    // The transaction is started with plain SQL on the named connection;
    // QSqlDatabase::transaction() offers no way to ask SQLite for an immediate one.
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // SQLite: take the write lock at once, so that a busy ledger is waited for here rather
    // than failing later when a read lock cannot be upgraded.
    const QString statement = m_address.kind == LedgerAddress::Kind::SQLite
                                  ? QStringLiteral("BEGIN IMMEDIATE")
                                  : QStringLiteral("BEGIN");
    if (!q.exec(statement))
        return fail(error, describe(q.lastError()));
    return true;
}

bool Ledger::commit(QString* error) {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("COMMIT"))) {
        const QString message = describe(q.lastError());
        // A COMMIT that SQLite refuses as busy leaves the transaction open. Without this rollback
        // the next begin() would fail inside it and the write lock would stay held.
        rollback();
        return fail(error, message);
    }
    return true;
}

void Ledger::rollback() {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.exec(QStringLiteral("ROLLBACK")); // the error being reported already says what went wrong
}

bool Ledger::migrate(QString* error) {
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const QString name = m_address.display;
    const auto newer = [&](int found) {
        return fail(error,
                    QStringLiteral("Журнал «%1» ведёт более новая версия программы (схема %2, "
                                   "эта версия знает схемы до %3); журнал не изменён. Обновите "
                                   "программу")
                        .arg(name)
                        .arg(found)
                        .arg(LedgerSchemaVersion));
    };
    // On failure `q` holds the error.
    const auto readVersion = [](QSqlQuery& q, int* version) {
        if (!q.exec(QStringLiteral("SELECT MAX(version) FROM ledger_schema")) || !q.next())
            return false;
        *version = q.value(0).isNull() ? 0 : q.value(0).toInt();
        q.finish(); // no open statement may hold the ledger past here
        return true;
    };

    // Another program's database given by mistake gets no tables of ours (nor WAL mode): only
    // an empty one becomes a ledger.
    const QStringList tables = db.tables(QSql::Tables);
    if (!tables.isEmpty() && !tables.contains(QLatin1String("ledger_records")) &&
        !tables.contains(QLatin1String("ledger_schema")))
        return notALedger(error, name);

    // A newer ledger is recognised before anything (even SQLite's journal mode) is changed.
    int version = 0;
    {
        QSqlQuery probe(db);
        if (readVersion(probe, &version) && version > LedgerSchemaVersion)
            return newer(version);
    }

    QSqlQuery q(db);
    if (m_address.kind == LedgerAddress::Kind::SQLite) {
        // Switching a new file to WAL needs it to itself, and SQLite answers "busy" at once,
        // without its busy handler, while another program is creating the same ledger: wait
        // here as long as a busy ledger is waited for elsewhere.
        const auto switchToWal = [&] {
            return q.exec(QStringLiteral("PRAGMA journal_mode = WAL")) && q.next() &&
                   q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
        };
        QDeadlineTimer deadline(m_busyTimeoutMs);
        bool wal = switchToWal();
        while (!wal && failureOf(q.lastError(), m_address.kind) == Failure::Busy &&
               !deadline.hasExpired()) {
            q.finish();
            QThread::msleep(20);
            wal = switchToWal();
        }
        if (!wal)
            return fail(error, QStringLiteral("Журнал «%1» нельзя записывать: %2")
                                   .arg(name, q.lastError().isValid()
                                                  ? describe(q.lastError())
                                                  : QStringLiteral("режим WAL не включается")));
        q.finish();
    }

    // Starting a write transaction also proves the ledger can be written at all, before the
    // caller touches any module.
    QString reason;
    if (!begin(&reason))
        return fail(error, QStringLiteral("Журнал «%1» нельзя записывать: %2").arg(name, reason));
    const auto abort = [&](const QSqlQuery& failed) {
        const QString message = describe(failed.lastError());
        rollback();
        return fail(error, QStringLiteral("Журнал «%1» нельзя записывать: %2").arg(name, message));
    };
    if (m_address.kind != LedgerAddress::Kind::SQLite) {
        // Two stations opening a new shared ledger at once must not both create its tables.
        if (!q.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)")))
            return abort(q);
        q.addBindValue(MigrationLockKey);
        if (!q.exec())
            return abort(q);
    }
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS ledger_schema "
                               "(version INTEGER NOT NULL)")))
        return abort(q);
    if (!readVersion(q, &version))
        return abort(q);
    if (version > LedgerSchemaVersion) {
        rollback();
        return newer(version);
    }
    for (int next = version + 1; next <= LedgerSchemaVersion; ++next) {
        for (const QString& statement : ledgerMigration(next, dialectOf(m_address.kind))) {
            if (!q.exec(statement))
                return abort(q);
        }
        if (!q.prepare(QStringLiteral("INSERT INTO ledger_schema (version) VALUES (?)")))
            return abort(q);
        q.addBindValue(next);
        if (!q.exec())
            return abort(q);
    }
    if (!commit(&reason))
        return fail(error, QStringLiteral("Журнал «%1» нельзя записывать: %2").arg(name, reason));

    // A ledger that needed no migration has not been written yet, and SQLite lets a read-only
    // file begin a write transaction: a record written and taken back proves it can be written
    // before the caller touches any module.
    if (!begin(&reason))
        return fail(error, QStringLiteral("Журнал «%1» нельзя записывать: %2").arg(name, reason));
    if (!q.prepare(QStringLiteral("INSERT INTO ledger_records (time_utc, utc_offset_s, command, "
                                  "result) VALUES (?, 0, ?, ?)")))
        return abort(q);
    q.addBindValue(QStringLiteral("1970-01-01T00:00:00.000Z"));
    q.addBindValue(QStringLiteral("probe"));
    q.addBindValue(QStringLiteral("probe"));
    if (!q.exec())
        return abort(q);
    q.finish();
    rollback();
    return true;
}

bool Ledger::inspect(QString* error) {
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const QString name = m_address.display;
    const QStringList tables = db.tables(QSql::Tables);
    if (db.lastError().isValid())
        return fail(
            error,
            QStringLiteral("Журнал «%1» не читается: %2").arg(name, describe(db.lastError())));
    if (!tables.contains(QLatin1String("ledger_records"))) {
        if (tables.isEmpty())
            return true; // no record written yet
        return notALedger(error, name);
    }
    QSqlQuery q(db);
    if (!tables.contains(QLatin1String("ledger_schema"))) {
        m_schemaVersion = 1;
    } else if (q.exec(QStringLiteral("SELECT MAX(version) FROM ledger_schema")) && q.next()) {
        m_schemaVersion = q.value(0).isNull() ? 1 : q.value(0).toInt();
    } else {
        return fail(
            error,
            QStringLiteral("Журнал «%1» не читается: %2").arg(name, describe(q.lastError())));
    }
    q.finish();
    if (m_schemaVersion > LedgerSchemaVersion)
        return fail(error, QStringLiteral("Журнал «%1» ведёт более новая версия программы (схема "
                                          "%2, эта версия знает схемы до %3). Обновите программу")
                               .arg(name)
                               .arg(m_schemaVersion)
                               .arg(LedgerSchemaVersion));
    return true;
}

bool Ledger::record(const LedgerRecord& input, QString* error) {
    // Takes the same path as a batch, so a single record gets the same checks and transaction.
    return recordAll({input}, error);
}

bool Ledger::notWritten(QString* error, const QString& reason) const {
    return fail(
        error,
        QStringLiteral("Запись в журнал «%1» не сделана: %2").arg(m_address.display, reason));
}

bool Ledger::recordAll(const QList<LedgerRecord>& inputs, QString* error) {
    const auto failed = [&](const QString& reason) { return notWritten(error, reason); };
    if (m_readOnly)
        return failed(QStringLiteral("журнал открыт только для чтения"));
    for (const LedgerRecord& input : inputs)
        if (input.command.isEmpty() || input.result.isEmpty())
            return failed(QStringLiteral("не указаны команда или результат"));

    QString reason;
    if (!begin(&reason))
        return failed(reason);
    QSqlQuery queue(QSqlDatabase::database(m_connection, false));
    bool updating = false;
    for (const LedgerRecord& input : inputs)
        updating = updating || !input.rowId.isEmpty();
    bool written = prepareRowStatements(updating, &reason);
    if (written && !m_forwardTarget.isEmpty()) {
        written = queue.prepare(
            QStringLiteral("INSERT INTO ledger_outbox (row_id, target) VALUES (?, ?)"));
        if (!written)
            reason = describe(queue.lastError());
    }
    QSqlQuery* failedQuery = nullptr;
    for (qsizetype i = 0; written && i < inputs.size(); ++i) {
        LedgerRecord r = inputs[i];
        if (!r.timeUtc.isValid() && !m_clock.covers(QDateTime::currentMSecsSinceEpoch()))
            m_clock = LedgerClock::now();
        stampLedgerRecord(&r, m_clock);
        const bool known = !r.rowId.isEmpty();
        if (!known)
            r.rowId = newLedgerRowId();
        // A row whose id is there already is completed in place.
        bool done = false;
        if (known) {
            failedQuery = &m_update->query;
            written = writeRow(*m_update, r);
            done = written && m_update->query.numRowsAffected() > 0;
        }
        if (written && !done) {
            failedQuery = &m_insert->query;
            written = writeRow(*m_insert, r);
        }
        // Queued in the same transaction as the row: a row is never written without its turn
        // to be forwarded, nor queued without being written.
        if (written && !m_forwardTarget.isEmpty()) {
            failedQuery = &queue;
            written = queueForForwarding(queue, r.rowId);
        }
    }
    if (!written) {
        if (failedQuery)
            reason = describe(failedQuery->lastError());
        rollback();
        return failed(reason);
    }
    m_insert->query.finish();
    if (m_update)
        m_update->query.finish();
    queue.finish();
    if (!commit(&reason))
        return failed(reason);
    return true;
}

// Both statements take the columns in the same order.
bool Ledger::writeRow(RowStatement& statement, const LedgerRecord& r) {
    QSqlQuery& q = statement.query;
    const LedgerRecord* last = statement.bound ? &*statement.bound : nullptr;
    const auto changed = [&](auto member) { return !last || !same(r.*member, last->*member); };
    if (changed(&LedgerRecord::timeUtc))
        q.bindValue(0, ledgerTimeText(r.timeUtc));
    if (changed(&LedgerRecord::utcOffsetSeconds))
        q.bindValue(1, r.utcOffsetSeconds);
    if (changed(&LedgerRecord::toolVersion))
        q.bindValue(2, r.toolVersion);
    if (changed(&LedgerRecord::station))
        q.bindValue(3, r.station);
    if (changed(&LedgerRecord::operatorName))
        q.bindValue(4, r.operatorName);
    if (changed(&LedgerRecord::command))
        q.bindValue(5, r.command);
    if (changed(&LedgerRecord::profileName))
        q.bindValue(6, r.profileName);
    if (changed(&LedgerRecord::profileSha256))
        q.bindValue(7, r.profileSha256);
    if (changed(&LedgerRecord::serial))
        q.bindValue(8, r.serial);
    if (changed(&LedgerRecord::systemPath))
        q.bindValue(9, r.systemPath);
    if (changed(&LedgerRecord::valuesBefore))
        q.bindValue(10, r.valuesBefore);
    if (changed(&LedgerRecord::valuesSent))
        q.bindValue(11, r.valuesSent);
    if (changed(&LedgerRecord::valuesReadBack))
        q.bindValue(12, r.valuesReadBack);
    if (changed(&LedgerRecord::calibrationCoefficient))
        q.bindValue(13, optionalLedgerDouble(r.calibrationCoefficient));
    if (changed(&LedgerRecord::shuntCurrent))
        q.bindValue(14, optionalLedgerDouble(r.shuntCurrent));
    if (changed(&LedgerRecord::resistance))
        q.bindValue(15, optionalLedgerDouble(r.resistance));
    if (changed(&LedgerRecord::result))
        q.bindValue(16, r.result);
    if (changed(&LedgerRecord::message))
        q.bindValue(17, r.message);
    if (changed(&LedgerRecord::rowId))
        q.bindValue(18, r.rowId);
    statement.bound = r;
    return q.exec();
}

bool Ledger::prepareRowStatements(bool updating, QString* error) {
    const auto prepared = [&](std::unique_ptr<RowStatement>& s, const QString& statement) {
        if (s)
            return true;
        s = std::make_unique<RowStatement>(QSqlDatabase::database(m_connection, false));
        if (s->query.prepare(statement))
            return true;
        *error = describe(s->query.lastError());
        s.reset(); // prepared again by the next write
        return false;
    };
    return prepared(
               m_insert,
               QStringLiteral(
                   "INSERT INTO ledger_records (time_utc, utc_offset_s, tool_version, station, "
                   "operator_name, command, profile_name, profile_sha256, serial, "
                   "system_path, values_before, values_sent, values_read_back, "
                   "calibration_coefficient, shunt_current, resistance, result, message, "
                   "row_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")) &&
           (!updating ||
            prepared(
                m_update,
                QStringLiteral("UPDATE ledger_records SET time_utc = ?, utc_offset_s = ?, "
                               "tool_version = ?, station = ?, operator_name = ?, command = ?, "
                               "profile_name = ?, profile_sha256 = ?, serial = ?, system_path = ?, "
                               "values_before = ?, values_sent = ?, values_read_back = ?, "
                               "calibration_coefficient = ?, shunt_current = ?, resistance = ?, "
                               "result = ?, message = ? WHERE row_id = ?")));
}

namespace {

// The WHERE clause of `filter`, put together from fixed pieces only, and the values it binds.
QString whereClause(const LedgerFilter& filter, QVariantList* values) {
    QString sql = QStringLiteral(" WHERE 1 = 1");
    if (!filter.serial.isEmpty()) {
        sql += QStringLiteral(" AND serial = ?");
        *values << filter.serial;
    }
    if (filter.since.isValid()) {
        sql += QStringLiteral(" AND time_utc >= ?");
        *values << ledgerTimeText(filter.since);
    }
    if (filter.until.isValid()) {
        sql += QStringLiteral(" AND time_utc < ?");
        *values << ledgerTimeText(filter.until);
    }
    if (!filter.result.isEmpty()) {
        sql += QStringLiteral(" AND result = ?");
        *values << filter.result;
    }
    return sql;
}

} // namespace

bool Ledger::failedRead(const QSqlQuery& query, QString* error) const {
    return fail(error, QStringLiteral("Журнал «%1» не читается: %2")
                           .arg(m_address.display, describe(query.lastError())));
}

bool Ledger::forEach(const LedgerFilter& filter,
                     const std::function<bool(const LedgerRecord&)>& row, QString* error) {
    // Every value is bound. A ledger read before it has any table (an empty file) has no rows.
    if (m_readOnly && m_schemaVersion == 0)
        return true;
    QVariantList values;
    QString sql = QStringLiteral("SELECT %1 FROM ledger_records").arg(columns()) +
                  whereClause(filter, &values);
    if (filter.newest > 0) {
        // The newest rows come off the end of the time index (rowid, the id, is in it), and
        // only they are sorted back into time order.
        sql = QStringLiteral("SELECT * FROM (%1 ORDER BY time_utc DESC, id DESC LIMIT %2) AS "
                             "newest ORDER BY time_utc, id")
                  .arg(sql)
                  .arg(qint64(filter.newest));
    } else {
        sql += QStringLiteral(" ORDER BY time_utc, id");
    }

    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // Forward only: the driver steps through the result instead of holding all of it.
    q.setForwardOnly(true);
    bool ok = q.prepare(sql);
    for (const QVariant& value : values)
        q.addBindValue(value);
    ok = ok && q.exec();
    if (!ok)
        return failedRead(q, error);
    while (q.next())
        if (!row(readLedgerRecord(q)))
            return true;
    // next() says false at the end and on a failed read alike.
    if (q.lastError().isValid())
        return failedRead(q, error);
    return true;
}

bool Ledger::count(const LedgerFilter& filter, qint64* rows, QString* error) {
    *rows = 0;
    if (m_readOnly && m_schemaVersion == 0)
        return true;
    QVariantList values;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    bool ok = q.prepare(QStringLiteral("SELECT COUNT(*) FROM ledger_records") +
                        whereClause(filter, &values));
    for (const QVariant& value : values)
        q.addBindValue(value);
    if (!(ok && q.exec() && q.next()))
        return failedRead(q, error);
    *rows = q.value(0).toLongLong();
    return true;
}

bool Ledger::query(const LedgerFilter& filter, QList<LedgerRecord>* rows, QString* error) {
    QList<LedgerRecord> found;
    if (!forEach(
            filter,
            [&](const LedgerRecord& r) {
                found.append(r);
                return true;
            },
            error))
        return false;
    *rows = std::move(found);
    return true;
}

bool Ledger::lastPassed(const QString& serial, std::optional<LedgerRecord>* row, QString* error) {
    row->reset();
    if (m_readOnly && m_schemaVersion == 0)
        return true;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    bool ok = q.prepare(QStringLiteral("SELECT %1 FROM ledger_records WHERE serial = ? AND "
                                       "result = ? ORDER BY time_utc DESC, id DESC LIMIT 1")
                            .arg(columns()));
    q.addBindValue(serial);
    q.addBindValue(QString::fromLatin1(LedgerResult::Passed));
    ok = ok && q.exec();
    if (!ok)
        return fail(error, QStringLiteral("Журнал «%1» не читается: %2")
                               .arg(m_address.display, describe(q.lastError())));
    if (q.next())
        *row = readLedgerRecord(q);
    return true;
}

bool Ledger::passedOfProfile(const QString& profileName, const QStringList& commands,
                             qint64 afterId, QList<LedgerRecord>* rows, QString* error) {
    rows->clear();
    if (commands.isEmpty())
        return true;
    QStringList marks;
    for (int i = 0; i < commands.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    bool ok =
        q.prepare(QStringLiteral("SELECT %1 FROM ledger_records WHERE result = ? AND "
                                 "COALESCE(profile_name, '') = ? AND id > ? AND command IN (%2) "
                                 "ORDER BY time_utc, id")
                      .arg(QLatin1String(LedgerColumns), marks.join(QStringLiteral(", "))));
    q.addBindValue(QString::fromLatin1(LedgerResult::Passed));
    // A row without a profile name may hold NULL there; a null QString would bind as NULL too.
    q.addBindValue(profileName.isEmpty() ? QStringLiteral("") : profileName);
    q.addBindValue(afterId);
    for (const QString& command : commands)
        q.addBindValue(command);
    ok = ok && q.exec();
    if (!ok)
        return fail(error, QStringLiteral("Журнал «%1» не читается: %2")
                               .arg(m_address.display, describe(q.lastError())));
    while (q.next())
        rows->append(readLedgerRecord(q));
    return true;
}
