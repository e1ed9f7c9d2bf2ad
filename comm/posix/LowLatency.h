#pragma once
// The low-latency switch of a serial driver: a USB serial adapter holds received bytes up to
// its latency timer (16 ms on common ones) unless told to hand them on at once.
#include "comm/PortStatus.h"

namespace ctflash::device {

// Switches low-latency mode on for `fd`. `changed` says whether it was off before, so that
// the port's close puts it back with RestoreLowLatency. A driver without the setting (a
// pseudo-terminal) is reported, never an error.
PortLowLatency RequestLowLatency(int fd, bool& changed);

// Switches the flag of `fd` off again (RequestLowLatency switched it on).
void RestoreLowLatency(int fd);

// Whether the driver of the open `fd` takes low-latency mode; leaves it as it was.
PortLowLatency TryLowLatency(int fd);

}  // namespace ctflash::device
