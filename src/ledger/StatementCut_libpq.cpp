#include "StatementCut.h"

#include <libpq-fe.h>
#include <sys/socket.h>

bool cutConnection(const QVariant& driverHandle) {
    // The driver's metatype names the struct behind libpq's typedef.
    const char* type = driverHandle.isValid() ? driverHandle.typeName() : nullptr;
    if (!type || (qstrcmp(type, "pg_conn*") != 0 && qstrcmp(type, "PGconn*") != 0))
        return false;
    PGconn* connection = *static_cast<PGconn* const*>(driverHandle.constData());
    const int socket = connection ? PQsocket(connection) : -1;
    // shutdown() wakes the thread blocked on the socket; the descriptor stays the connection's
    // until it is closed.
    return socket >= 0 && ::shutdown(socket, SHUT_RDWR) == 0;
}
