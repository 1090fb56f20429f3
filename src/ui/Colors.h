#pragma once
#include <QColor>

// Shared colours of the indicators.
inline const QColor clIndicatorOff = QColor(255, 187, 187); // light red: off, no device
inline const QColor clIndicatorOn = QColor(155, 255, 155);  // light green: on, device connected
inline const QColor clYellow = QColor(255, 255, 0);         // communication errors
