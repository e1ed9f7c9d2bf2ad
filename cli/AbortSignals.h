#pragma once
// Routes the system's abort signals (SIGINT and SIGTERM; Ctrl-C and Ctrl-Break on Windows) to
// an AbortForwarder for as long as this object lives. Made on the main thread before any
// other thread starts: on POSIX the signals are then blocked in every thread and taken by a
// thread of this object's own, so no handler interrupts the transfers and nothing outside
// this object needs to be reached from a handler.
#include <memory>

#include "run/AbortForwarder.h"

namespace ctflash {

class AbortSignals {
public:
    explicit AbortSignals(AbortForwarder& forwarder);
    ~AbortSignals();
    AbortSignals(const AbortSignals&) = delete;
    AbortSignals& operator=(const AbortSignals&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ctflash
