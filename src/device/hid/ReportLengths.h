#pragma once
// Report lengths of one HID device as the system declares them; one implementation per OS
// (Linux: the hidraw node's report descriptor in sysfs; Windows: the HID parser's capabilities).
#include "ReportDescriptor.h"

#include <string>

// path: hidapi's path of the device. sysRoot is put in front of every system path read
// ("" for the live system; tests lay out a temporary tree); Windows ignores it.
// Unknown lengths come back as kUnknownReportLength. Any thread; no state.
ReportLayout readReportLayout(const std::string& sysRoot, const std::string& path);
