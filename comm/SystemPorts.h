#pragma once
// What each system's folder (posix/, win32/) gives the listing.
#include <string>
#include <vector>

#include "comm/PortListing.h"

namespace ctflash::device {

// The ports offered when the system's listing fails (the usual COM1..COM4 of this system).
std::vector<std::string> DefaultPortNames();

// The system's own listing (libserialport on POSIX, the registry on Windows); false when
// the listing failed.
bool ListSystemPorts(std::vector<PortInfo>& out);

}  // namespace ctflash::device
