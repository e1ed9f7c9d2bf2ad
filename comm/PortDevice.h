#pragma once
// The operating system's side of the port layer. PortControl.cpp and PortTransfers.cpp hold
// what every system shares (PortHandle, the listing, the error kinds and texts); one folder
// per system (posix/, win32/) implements these calls. A read-ahead buffer, if one is
// ever added, lives behind ReadDevice and is emptied by PurgeDevice.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "comm/PortControl.h"

namespace ctflash::device {

// How a read or a write on the device ended.
enum class IoEnd {
    Finished,     // all bytes moved, or a time-out came first (count says how many moved)
    StartFailed,  // the descriptor is no open port (never opened, failed to open, closed)
    DeviceGone,   // the device went away (hang-up, I/O error) or the wait itself failed
};

struct IoResult {
    std::uint32_t count = 0;
    IoEnd end = IoEnd::Finished;
};

// Opens and sets up `name` (a short name or a path, as OpenPort takes it); stores the descriptor in `handle` as soon as it exists (NoPort
// when the open itself fails). On a failing step fills `why` and returns false; nothing done
// before that step is undone. After a successful set-up it reports the low-latency request
// through NoteLowLatency (a system without one reports nothing). CloseDevice restores what
// the request changed.
bool OpenDevice(const std::string& name, std::uint32_t baud, PortHandleType& handle,
                PortOpenFailure& why);
bool CloseDevice(PortHandleType handle);
bool PurgeDevice(PortHandleType handle);

// Reads up to n bytes into buf, writing nothing past the bytes it returns. Ends at n bytes,
// `gap` after a received byte with no further one (only once a first byte came), or `total`
// after it began.
IoResult ReadDevice(PortHandleType handle, std::uint8_t* buf, std::uint32_t n,
                    std::chrono::milliseconds gap, std::chrono::milliseconds total);

// Writes n bytes; ends when all are written or `total` after it began.
IoResult WriteDevice(PortHandleType handle, const std::uint8_t* buf, std::uint32_t n,
                     std::chrono::milliseconds total);

// What became of the low-latency request of the port just opened (kept by PortControl.cpp).
void NoteLowLatency(PortLowLatency result);

// ProbeLowLatency of PortControl.h, on this system.
PortLowLatency ProbeDeviceLowLatency(const std::string& name);

// The ports offered when the system's listing fails (the usual COM1..COM4 of this system).
std::vector<std::string> DefaultPortNames();

// The system's own listing (libserialport on POSIX, the registry on Windows); false when
// the listing failed.
bool ListSystemPorts(std::vector<PortInfo>& out);

}  // namespace ctflash::device
