#pragma once
#include <QString>

// The decimal separator the operator types and reads, taken from the default QLocale (the
// user's locale unless QLocale::setDefault changed it). Every decimal conversion asks here.
QString LocaleDecimalSeparator();
