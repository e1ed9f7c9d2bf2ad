#include "sim/LinePacer.h"

#include <algorithm>
#include <limits>
#include <thread>

namespace ctflash::sim {

namespace {
// A line that was idle for less than this is taken as busy all along (the gap is our own
// wake-up latency, not the peer's pause).
constexpr auto IdleSlack = std::chrono::milliseconds(1);
}  // namespace

void LinePacer::setBaud(std::uint32_t baud) {
    baud_ = baud;
    lineFree_ = Clock::time_point{};
}

std::size_t LinePacer::chunkBytes() const {
    if (!paced()) return std::numeric_limits<std::size_t>::max();
    return std::max<std::size_t>(1, baud_ / 10 / 500);  // bytes in 2 ms
}

void LinePacer::pass(std::size_t count, bool followOn) {
    if (!paced() || count == 0) return;
    const auto now = Clock::now();
    const auto start = (!followOn && now > lineFree_ + IdleSlack) ? now : lineFree_;
    // 10 bits a byte; nanoseconds keep the rounding error far below a microsecond a block.
    const auto lineTime =
        std::chrono::nanoseconds(static_cast<std::int64_t>(count) * 10'000'000'000LL / baud_);
    lineFree_ = start + lineTime;
    std::this_thread::sleep_until(lineFree_);
}

}  // namespace ctflash::sim
