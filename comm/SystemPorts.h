#pragma once
// What each system's folder (posix/, win32/) gives the listing.
#include <string>
#include <vector>

#include "comm/PortListing.h"
#include "comm/UsbFacts.h"

namespace ctflash::device {

// The ports offered when the system's listing fails (the usual COM1..COM4 of this system).
std::vector<std::string> DefaultPortNames();

// The system's own listing (libserialport on POSIX, the registry on Windows); false when
// the listing failed.
bool ListSystemPorts(std::vector<PortInfo>& out);

// What the system knows of the USB device behind port `name` (sysfs on Linux, SetupAPI on
// Windows); nothing for a port that is no USB device or that the system does not know.
UsbFacts ReadUsbFacts(const std::string& name);

}  // namespace ctflash::device
