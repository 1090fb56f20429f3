#pragma once
// Another program in the middle of a write: SQLite's write lock on a ledger file held from a
// connection of its own until destroyed, as another station would hold it.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

class LedgerWriteLock {
public:
    explicit LedgerWriteLock(const QString& path) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name);
        db.setDatabaseName(path);
        if (!db.open() || !QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE")))
            qFatal("cannot lock the ledger");
    }
    ~LedgerWriteLock() {
        {
            QSqlDatabase db = QSqlDatabase::database(Name);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(Name);
    }
    LedgerWriteLock(const LedgerWriteLock&) = delete;
    LedgerWriteLock& operator=(const LedgerWriteLock&) = delete;

private:
    static constexpr const char* Name = "ledger-write-lock";
};
