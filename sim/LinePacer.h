#pragma once
// The clock of one direction of a serial line: at N baud and 10 bits a byte, a byte takes
// 10/N s. Bytes are booked on a schedule kept on steady_clock, so late wake-ups from sleep
// do not add up over a transfer; a line idle for longer than a millisecond starts afresh.
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace ctflash::sim {

class LinePacer {
public:
    using Clock = std::chrono::steady_clock;

    explicit LinePacer(std::uint32_t baud = 0) { setBaud(baud); }

    // 0 means unpaced: pass() returns at once.
    void setBaud(std::uint32_t baud);
    bool paced() const { return baud_ != 0; }

    // How many bytes to move in one step: about 2 ms of line time (at least 1). Unpaced:
    // no limit.
    std::size_t chunkBytes() const;

    // Books `count` bytes on the line and sleeps until the last of them has passed.
    void pass(std::size_t count);

private:
    std::uint32_t baud_ = 0;
    Clock::time_point lineFree_{};  // when the last booked byte has passed
};

}  // namespace ctflash::sim
