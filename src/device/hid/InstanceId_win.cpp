// Plain C++, no Qt: checked with the MinGW-w64 cross compiler by scripts/check-windows-compile.sh.
#include "InstanceId.h"

std::string deviceInstanceId(const std::string& /*sysRoot*/, const std::string& path) {
    // The device interface path names the system's device instance itself.
    return path;
}
