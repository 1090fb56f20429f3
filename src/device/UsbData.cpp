/*
 * Defines the one TUSBData object that the header declares extern.
 */
#include "UsbData.h"

#include "hid/HidDevice.h"

TUSBDataRecord TUSBData;
