/*
 * A single function-local flag, built on first use, carries the stop request.
 */
#include "sim/SimStop.h"

namespace ctflash::sim {

std::atomic<bool>& StopRequested() {
    static std::atomic<bool> flag{false};
    return flag;
}

void ThrowIfStopRequested() {
    if (StopRequested().load()) throw SimStopped{};
}

}  // namespace ctflash::sim
