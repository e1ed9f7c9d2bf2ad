#pragma once
// Port control: listing, opening, purging and closing the one serial port of the program.
// All of these run on the UI thread, except PurgePort, which a job's worker calls before
// its first transfer. Nothing here takes a lock: the port never changes while a job runs.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "comm/PortHandleType.h"

namespace ctflash {

// The port's descriptor (POSIX) or handle (Windows); NoPort before any open, after a failed
// open and after ClosePort.
extern PortHandleType PortHandle;

struct PortInfo {
    std::string name;         // full device path, e.g. /dev/ttyUSB0; COM5 on Windows
    std::string description;  // empty when none is known
};

// Why the last OpenPort failed, kept beside the bool result for the CLI message and the
// status tooltip. err == 0 after a successful open.
struct PortOpenFailure {
    int err = 0;         // an errno value (Windows errors are mapped to their nearest one)
    std::string step;    // "open", "lock", "configure", ...
    std::string reason;  // for a person: "no such device", "busy (held by another program)",
                         // "permission denied (join the group 'dialout')", ...
};
const PortOpenFailure& LastOpenFailure();

// Opens `name` exclusively, 8N1 at `baud`, raw binary, raises DTR and RTS, keeps the
// hardware flow control the port had; software flow control (XON/XOFF) is switched off, as
// it would swallow the 0x11/0x13 bytes of a block. The first failing step ends it with false
// and LastOpenFailure() says why; nothing is undone (a descriptor that was opened stays in
// PortHandle until ClosePort). Baud rates: the usual ones from 300 to 921600; any other
// fails. UI thread, never while a job runs.
bool OpenPort(const std::string& name, std::uint32_t baud);

// Closes PortHandle and sets it to NoPort: a closed descriptor's number is soon reused by
// another file, which a stale value would let a later transfer or close reach. On NoPort it
// does nothing and returns false. UI thread, never while a job runs.
bool ClosePort();

// Discards whatever the port holds in either direction (and anything read ahead). Returns
// false on NoPort or when the flush fails. The running job's worker, before its first transfer.
bool PurgePort();

// The order of the port lists: runs of digits compare by their value, so COM2 comes before
// COM10 and ttyUSB2 before ttyUSB10; everything else by character.
bool PortNameLess(const std::string& a, const std::string& b);

// Appends the serial ports of this machine (full device paths), sorted, to `list`. When the
// listing fails the list becomes exactly /dev/ttyS0../dev/ttyS3 (the devices behind
// COM1..COM4) and EIntError "Error get com port list!!!!\r\nLoading default list" is
// raised. UI thread.
void EnumComPorts(std::vector<std::string>& list);

// The same listing with descriptions, sorted by name, for `ctflash-cli ports`. Raises the
// same EIntError on failure (and gives no defaults). Any thread.
std::vector<PortInfo> ListComPorts();

// Replaces the system's port listing (libserialport) — for tests of the listing's failure
// path and for machines without one. The lister fills `out` and returns false on failure.
// An empty function restores the system listing.
using PortLister = std::function<bool(std::vector<PortInfo>& out)>;
void SetPortLister(PortLister lister);

}  // namespace ctflash
