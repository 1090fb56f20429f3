#pragma once
// Report descriptors as devices send them, for the parser's and the backend's tests.
#include <QByteArray>

namespace descriptors {

// A vendor-page device like the module: 64 bytes in, 64 bytes out, no report IDs.
inline QByteArray vendor64() {
    return QByteArray::fromHex("0600ff" // Usage Page (vendor 0xFF00)
                               "0901"   // Usage 1
                               "a101"   // Collection (Application)
                               "1500"   // Logical Minimum 0
                               "26ff00" // Logical Maximum 255
                               "7508"   // Report Size 8
                               "9540"   // Report Count 64
                               "0902"   // Usage 2
                               "8102"   // Input (Data, Variable, Absolute)
                               "9540"   // Report Count 64
                               "0903"   // Usage 3
                               "9102"   // Output (Data, Variable, Absolute)
                               "c0");   // End Collection
}

// The same with a 128-byte output report.
inline QByteArray vendorLongOutput() {
    return QByteArray::fromHex("0600ff0901a101150026ff00"
                               "7508"     // Report Size 8
                               "9540"     // Report Count 64
                               "09028102" // Input
                               "968000"   // Report Count 128 (two data bytes)
                               "09039102" // Output
                               "c0");
}

} // namespace descriptors
