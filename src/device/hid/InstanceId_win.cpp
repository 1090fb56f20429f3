// Plain C++, no Qt.
#include "InstanceId.h"

std::string deviceInstanceId(const std::string& /*sysRoot*/, const std::string& path) {
    // The device interface path names the system's device instance itself.
    return path;
}
