#pragma once
// The real backend's module lock, taken on the module's own device; one implementation per OS.
//
// Linux: flock(LOCK_EX|LOCK_NB) on the hidraw node. Only a user who may open the node can take
// it, the open never waits (O_NONBLOCK) and the node is checked to be the character device the
// path names, so nothing planted anywhere else can block the lock or switch it off.
// Windows: a named mutex whose name carries a hash of the device's path.
#include "HidBackend.h"

std::unique_ptr<HidDeviceLock> lockDeviceNode(const HidDeviceInfo& info, HidLockStatus* status,
                                              QString* detail);
