#pragma once
// Where a ledger lives, from the text a user gives (--ledger, KORL_LEDGER):
//   ""                                   the default file, defaultLedgerPath()
//   "FILE" or "sqlite:FILE"              an SQLite file
//   "postgresql://USER@HOST[:PORT]/DB"   a shared PostgreSQL ledger ("postgres://" too);
//   "postgresql://USER@/DB?host=/DIR"    ... over the Unix socket in DIR
//   "odbc:DSN" or "odbc:KEY=VALUE;..."   through an ODBC driver (Windows stations)
// A PostgreSQL address may bound the waits on the server: connect_timeout=S (connecting, 5 s
// unless given) and statement_timeout=S (each statement of a writer, 10 s unless given).
// A password is never part of an address: PostgreSQL takes it from PGPASSWORD or ~/.pgpass, ODBC
// from its DSN. An address that holds one is refused, and no message repeats it.
#include <QString>

struct LedgerAddress {
    enum class Kind { SQLite, PostgreSQL, Odbc };
    Kind kind = Kind::SQLite;
    QString path; // SQLite
    QString user, host, database;
    int port = -1;
    QString connectOptions; // PostgreSQL: checked key=value pairs for the driver
    int connectTimeoutS = 5;
    int statementTimeoutS = 10;
    QString odbcConnection; // ODBC: the DSN or connection string
    QString display;        // how messages name the ledger (printable())
};

bool parseLedgerAddress(const QString& text, LedgerAddress* address, QString* error);

// A line's database (PostgreSQL or ODBC) rather than a file of this station's.
inline bool isServerLedger(const LedgerAddress& address) {
    return address.kind != LedgerAddress::Kind::SQLite;
}

// <generic data folder>/korl/ledger.sqlite: one ledger for every program of ours on the
// account, whatever its application name (~/.local/share/korl on Linux, %LOCALAPPDATA%\korl).
QString defaultLedgerPath();
