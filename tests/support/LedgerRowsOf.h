#pragma once
// Every row of the ledger file at `path`, in time order; a ledger that cannot be read ends the
// suite, since every check after it would mean nothing.
#include "Ledger.h"

#include <QList>
#include <QString>

inline QList<LedgerRecord> ledgerRowsOf(const QString& path) {
    QString error;
    const auto opened = Ledger::open(path, &error);
    QList<LedgerRecord> rows;
    if (!opened || !opened->query({}, &rows, &error))
        qFatal("ledger: %s", qPrintable(error));
    return rows;
}
