#include "ReportPlatform.h"

#include <QtGlobal>

void chooseDrawingPlatform() {
    // X11 and Wayland need a display; a report does not.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}
