#pragma once
// The identity of one plugged-in device interface across scans; one implementation per OS.
#include <string>

// Linux: the hidraw path plus the kernel's HID device name (e.g. "0003:10B4:210C.0007"), which is
// new on every plug, because hidraw numbers are reused. Windows: the path, which is already the
// device interface's instance. sysRoot as for readReportLayout. Any thread; no state.
std::string deviceInstanceId(const std::string& sysRoot, const std::string& path);
