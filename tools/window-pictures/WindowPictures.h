#pragma once
// The windows as pictures: each function brings up the main window and the calibration dialog in
// one state, saves both as PNG files in `folder` and takes them down again. Both need a
// QApplication with the program's look; they return false when a file could not be written or
// the simulated module did not connect.
#include <QString>

// As after start-up with no module: main-disconnected.png, calibration-disconnected.png.
bool SaveDisconnectedPictures(const QString& folder);

// Over one simulated module with a lamp and the relay on, an active input, a counter, voltages and
// a current, its settings loaded: main-connected.png, and calibration-connected.png with the
// dialog's settings loaded, its readings mirrored and a reference current entered.
bool SaveConnectedPictures(const QString& folder);
