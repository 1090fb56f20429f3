#include "StatementCut.h"

// The driver's own timeouts (ODBC's login and connection timeouts) bound its statements here.
bool cutConnection(const QVariant&) {
    return false;
}
