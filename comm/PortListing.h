#pragma once
// The serial ports of this machine as a person picks them: listed, sorted and named short.
#include <functional>
#include <string>
#include <vector>

#include "comm/PortStatus.h"
#include "comm/UsbFacts.h"

namespace ctflash {

struct PortInfo {
    std::string name;         // short: the device path without "/dev/" (ttyUSB0, pts/3)
    std::string description;  // USB product and serial number where known, else empty
};

// The name a port is shown under: its device path without a leading "/dev/" (/dev/ttyUSB0
// is ttyUSB0, /dev/pts/3 is pts/3); any other name is shown as it is. Port::OpenPort takes
// either.
std::string ShortPortName(const std::string& path);

// The order of the port lists: runs of digits compare by their value, so COM2 comes before
// COM10 and ttyUSB2 before ttyUSB10; everything else by character.
bool PortNameLess(const std::string& a, const std::string& b);

// Where a listing comes from: fills `out` and returns false on failure. Empty: the system's
// own listing (libserialport, the registry on Windows). Tests pass their own.
using PortLister = std::function<bool(std::vector<PortInfo>& out)>;

// Appends the serial ports of this machine (short names), sorted, to `list`. When the
// listing fails the list becomes exactly the system's four usual ports (ttyS0..ttyS3, the
// devices behind COM1..COM4) and EIntError "Error get com port list!!!!\r\nLoading default
// list" is raised. UI thread.
void EnumComPorts(std::vector<std::string>& list, const PortLister& lister = {});

// The same listing with descriptions, sorted by short name, for `ctflash-cli ports` and the
// selector's drop-down list. Listed afresh on every call. Raises the same EIntError on
// failure (and gives no defaults). Any thread.
std::vector<PortInfo> ListComPorts(const PortLister& lister = {});

// For `ports --verbose`: opens `name` briefly without changing its line settings, tries
// low-latency mode, puts it back and closes. `took` says whether the driver accepts it;
// `text` says so, or why the port could not be tried (busy, no such device, ...). Any
// thread, never on a port that is open.
PortLowLatency ProbeLowLatency(const std::string& name);

// For `ports --verbose`: the USB adapter behind `name` as the system knows it (ids, serial
// number, the hub socket), read afresh; nothing for a port that is no USB device. Any thread.
UsbFacts UsbFactsOf(const std::string& name);

}  // namespace ctflash
