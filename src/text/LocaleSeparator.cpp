/*
 * Asks the default QLocale afresh on each call and caches nothing.
 */
#include "LocaleSeparator.h"

#include <QLocale>

QString LocaleDecimalSeparator() {
    return QLocale().decimalPoint();
}
