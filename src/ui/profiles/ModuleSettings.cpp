/*
 * Decodes the shared input report afresh on each call, yielding nothing unless its mark matches.
 */
#include "ModuleSettings.h"

#include "ProgramState.h"

std::optional<TStatusReport> lastStatusReport() {
    const TStatusReport report = TStatusReport::fromBytes(TUSBData.InReport.data());
    if (report.StatusMark != StatusMarkValue)
        return std::nullopt;
    return report;
}
