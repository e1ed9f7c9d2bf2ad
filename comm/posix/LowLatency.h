#pragma once
// The low-latency switch of a serial driver: a USB serial adapter holds received bytes up to
// its latency timer (16 ms on common ones) unless told to hand them on at once.
#include "comm/PortControl.h"

namespace ctflash::device {

// Switches low-latency mode on for `fd` and remembers what it found, so RestoreLowLatency can
// put it back. A driver without the setting (a pseudo-terminal) is reported, never an error.
PortLowLatency RequestLowLatency(int fd);

// Puts the flag of `fd` back as RequestLowLatency found it, if that call changed it.
void RestoreLowLatency(int fd);

// Whether the driver of the open `fd` takes low-latency mode; leaves it as it was.
PortLowLatency TryLowLatency(int fd);

}  // namespace ctflash::device
