#pragma once
// Cuts a database connection's socket from another thread, so that a statement blocked on a
// server that does not answer fails at once. Only where the driver's handle leads to a socket
// (PostgreSQL through libpq); elsewhere it does nothing and says so.
#include <QVariant>

// True when the socket behind `driverHandle` (Ledger::driverHandle) was shut.
bool cutConnection(const QVariant& driverHandle);
