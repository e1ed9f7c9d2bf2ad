#pragma once
// The clock of one direction of a serial line: at N baud and 10 bits a byte, a byte takes
// 10/N s. Bytes are booked on a schedule kept on steady_clock, so late wake-ups from sleep
// do not add up over a transfer. Bytes that follow on without a pause (the rest of a write,
// bytes already waiting) go on the schedule right behind the last ones, however late this
// thread woke up; others start afresh when the line was idle for longer than a millisecond.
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
    // `followOn`: they follow the last booked bytes without a pause, so a late wake-up of
    // this thread is no idle line (on a loaded machine it often is more than a millisecond).
    void pass(std::size_t count, bool followOn = false);

private:
    std::uint32_t baud_ = 0;
    Clock::time_point lineFree_{};  // when the last booked byte has passed
};

}  // namespace ctflash::sim
