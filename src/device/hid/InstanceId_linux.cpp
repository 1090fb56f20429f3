#include "InstanceId.h"
#include "SysfsHidraw_linux.h"

#include <system_error>

std::string deviceInstanceId(const std::string& sysRoot, const std::string& path) {
    // The node's "device" link points at the HID device, e.g. ../../../0003:10B4:210C.0007; the
    // number behind the dot is new on every plug.
    std::error_code error;
    const std::filesystem::path target =
        std::filesystem::read_symlink(hidrawSysfsDir(sysRoot, path) / "device", error);
    if (error || target.filename().empty())
        return path; // no sysfs (or not a hidraw node): the path is all there is
    return path + '#' + target.filename().string();
}
