/*
 * Finds a device's sysfs directory from the last component of its path.
 */
#include "SysfsHidraw_linux.h"

std::filesystem::path hidrawSysfsDir(const std::string& sysRoot, const std::string& path) {
    const std::string node = std::filesystem::path(path).filename().string();
    return std::filesystem::path(sysRoot + "/sys/class/hidraw") / node;
}
