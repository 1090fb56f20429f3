#pragma once
// A module's serial number as the program keeps and compares it. A module may report any text;
// the ledger stores what printable() leaves of it, so every lookup (a values file's row, the
// ledger's rows of a unit, the unit set up before, -m) compares that same form, whichever side
// the serial came from. Spaces and case are the serial's own.
#include <QString>

QString serialKey(const QString& serial);
