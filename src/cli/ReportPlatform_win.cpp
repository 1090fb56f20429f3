#include "ReportPlatform.h"

void chooseDrawingPlatform() {
    // The Windows platform needs no screen of its own.
}
