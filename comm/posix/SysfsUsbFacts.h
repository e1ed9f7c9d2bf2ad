#pragma once
// Linux: the USB facts of a serial port from sysfs, and the /dev/serial links udev made for it.
#include <string>

#include "comm/UsbFacts.h"

namespace ctflash::device {

// `name` is a port as listed (ttyUSB0, /dev/ttyACM1). Its /sys/class/tty/NAME/device is
// followed to the device folder and up to the USB device that holds idVendor and idProduct
// (and serial when the adapter has one), whose folder name is the hub port path ("1-1.4";
// the interface below it is "1-1.4:1.0"). The links of /dev/serial/by-path and by-id that
// lead to /dev/NAME are listed whether or not it is a USB device. A port with no sysfs entry
// (pts/3) or no USB device above it (ttyS0) has no USB facts. Tests pass recorded trees as
// the two roots.
UsbFacts ReadSysfsUsbFacts(const std::string& name, const std::string& sysRoot = "/sys",
                           const std::string& devRoot = "/dev");

}  // namespace ctflash::device
