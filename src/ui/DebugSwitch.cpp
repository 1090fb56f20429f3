/*
 * Compares the upper-cased first two arguments with two fixed words; arguments after them are
 * ignored.
 */
#include "DebugSwitch.h"

#include <QLocale>

bool DebugSwitchRequested(const QStringList& arguments) {
    if (arguments.size() < 3) // the program itself comes first
        return false;
    const QLocale locale;
    return locale.toUpper(arguments.at(1)) == QLatin1String("-DORUDO") &&
           locale.toUpper(arguments.at(2)) == QLatin1String("-UKFBC");
}
