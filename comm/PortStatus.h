#pragma once
// What a port can tell about itself beside the bool result of an open: why it failed, and
// whether its driver hands on received bytes at once.
#include <cerrno>
#include <string>

#include "text/Message.h"

namespace ctflash {

// Why an open failed, for the console's message and the status tooltip. err == 0 after a
// successful open.
struct PortOpenFailure {
    int err = 0;         // an errno value (other systems' errors mapped to their nearest one)
    std::string step;    // "name", "open", "lock", "configure", "connect", ...
    Message reason;      // for a person: "no such device", "busy (held by another program)",
                         // "permission denied (join the group 'dialout')", ...
};

// The one place that decides what an open's errno means: held by another program, or no
// such port (never there, or unplugged). Every backend maps its system's errors onto these.
inline bool IsBusy(int err) { return err == EBUSY || err == EWOULDBLOCK; }
inline bool IsMissing(int err) { return err == ENOENT || err == ENODEV || err == ENXIO; }

// Whether the driver of a port hands on received bytes at once. A USB serial adapter
// otherwise holds them up to its latency timer (16 ms on common ones), which stalls every
// block's ACK. Opening a port asks for it; a driver without the setting (a pseudo-terminal,
// a built-in UART) is no failure.
struct PortLowLatency {
    bool took = false;
    Message text;  // for a person: "low latency on", "low latency: not offered by ..."
};

}  // namespace ctflash
