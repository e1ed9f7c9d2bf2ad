#pragma once
// How one port's upload ended in a run on several ports, for the summary table.
#include <cstdint>
#include <string>

namespace ctflash {

enum class PortResult {
    Completed,     // the receiver reported the end of its flash write
    Aborted,       // Ctrl-C
    Refused,       // the receiver did not accept a block
    FlashTimeout,  // no end of the flash write within the time-out
    Gone,          // the port went away mid-run (unplugged, server stopped)
    Busy,          // held by another program when it was opened
    NotOpened,     // did not open for any other reason
    Failed,        // any other error (the image file, ...)
};

struct PortOutcome {
    std::string name;  // the port's short name
    PortResult result = PortResult::Failed;
    std::uint32_t bytes = 0;  // image bytes the receiver acknowledged
    std::uint32_t total = 0;  // bytes of the image
    double seconds = 0;       // from the open to the end
};

}  // namespace ctflash
