// The HID report descriptor parser on arbitrary bytes, as a device (or sysfs) may hand them over.
#include "ReportDescriptor.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<ReportDescriptor> parsed = parseReportDescriptor(data, size);
    const ReportLayout layout = reportLayoutFromDescriptor(data, size);
    // A descriptor that does not parse leaves the system's assumption; lengths are never negative.
    if (!parsed &&
        (layout.inputLength != kUnknownReportLength || layout.outputLength != kUnknownReportLength))
        std::abort();
    if (layout.inputLength < 0 || layout.outputLength < 0)
        std::abort();
    if (parsed && parsed->numberedReports && parsed->reports.count(0))
        std::abort(); // report ID 0 is refused
    return 0;
}
