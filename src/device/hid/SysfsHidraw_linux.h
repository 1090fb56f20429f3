#pragma once
// Where sysfs keeps what belongs to one hidraw node. Linux only; no state.
#include <filesystem>
#include <string>

// sysRoot + "/sys/class/hidraw/<node>" for hidapi's path "/dev/<node>".
std::filesystem::path hidrawSysfsDir(const std::string& sysRoot, const std::string& path);
