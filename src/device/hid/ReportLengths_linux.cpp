#include "ReportLengths.h"
#include "SysfsHidraw_linux.h"

#include <fstream>
#include <iterator>
#include <vector>

ReportLayout readReportLayout(const std::string& sysRoot, const std::string& path) {
    // hidapi 0.13 has no call for the descriptor; the kernel shows it in sysfs, readable by all.
    std::ifstream file(hidrawSysfsDir(sysRoot, path) / "device" / "report_descriptor",
                       std::ios::binary);
    if (!file)
        return {};
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                     std::istreambuf_iterator<char>()};
    return reportLayoutFromDescriptor(bytes.data(), bytes.size());
}
