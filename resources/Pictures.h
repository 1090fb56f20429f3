#pragma once
// The pictures compiled into the program (see pictures.qrc).

#include <QIcon>
#include <QString>

namespace Pictures {

// The 70 x 70 logo of the main window's header.
QString logo();
// The 198 x 66 formula of the coefficient correction in the calibration dialog.
QString formula();
// The program icon in every drawn size (16, 32, 48 and 256 pixels).
QIcon programIcon();

} // namespace Pictures
