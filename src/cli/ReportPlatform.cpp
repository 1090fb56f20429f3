/*
 * Finds "ledger" directly followed by "report" at any position among the arguments.
 */
#include "ReportPlatform.h"

bool commandDraws(const QStringList& arguments) {
    for (int i = 0; i + 1 < arguments.size(); ++i)
        if (arguments.at(i) == QLatin1String("ledger") &&
            arguments.at(i + 1) == QLatin1String("report"))
            return true;
    return false;
}
