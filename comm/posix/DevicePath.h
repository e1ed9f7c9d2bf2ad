#pragma once
// From the name a person types or picks to the device path that is opened.
#include <string>

namespace ctflash::device {

// A path (starting with "/", "./" or "../") is used as it is; any other name lies below /dev:
// "ttyUSB0" is /dev/ttyUSB0 and "pts/3" is /dev/pts/3, the short names the listing shows.
std::string DevicePath(const std::string& name);

}  // namespace ctflash::device
