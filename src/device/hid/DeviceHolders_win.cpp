#include "DeviceHolders.h"

// Windows tells an ordinary program nothing about who holds a HID handle.

std::vector<DeviceHolder> findDeviceHolders(const QString&, const QString&,
                                            const HolderScanLimits&) {
    return {};
}
