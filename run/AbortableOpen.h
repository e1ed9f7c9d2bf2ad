#pragma once
// Opens a port on a thread of its own while the caller watches an abort flag: a network port
// may take seconds to answer (up to its connect limit), and Ctrl-C must not wait for that.
// An open that is left behind goes on on its own thread and closes whatever it opened; the
// caller keeps nothing of it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "comm/Port.h"

namespace ctflash {

struct OpenAttempt {
    std::unique_ptr<Port> port;  // open; null when it failed or was abandoned
    PortOpenFailure failure;     // why it failed
    bool aborted = false;        // `abort` came before the open ended
};

// Looks at `abort` every few milliseconds while the open runs.
OpenAttempt OpenUnlessAborted(const std::string& name, std::uint32_t baud,
                              const std::atomic<bool>& abort);

}  // namespace ctflash
