#pragma once
// The commands that draw (ledger report) need Qt's GUI application object, and so a platform:
// one that needs no screen, for a station's server or a terminal without one.
#include <QStringList>

// Whether the command line (without the program's name) asks for such a command.
bool commandDraws(const QStringList& arguments);
// Chooses the platform before the application object is made: the system's own where it needs
// no screen, else Qt's offscreen one; a platform the user chose stays.
void chooseDrawingPlatform();
