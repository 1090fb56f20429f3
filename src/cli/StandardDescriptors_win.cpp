#include "StandardDescriptors.h"

// Windows hands file handles out by value, never by the lowest free number: a closed standard
// handle cannot be taken by one of the program's own files.
ClosedStandardDescriptors openStandardDescriptors() {
    return {};
}
