#pragma once
// The rate of a transfer as a progress line shows it: taken from the first move of the
// position on (the wait before it does not count), and shown once it rests on half a
// second.
#include <chrono>
#include <cstdint>

namespace ctflash {

class TransferRate {
public:
    using Clock = std::chrono::steady_clock;

    // The position now is `position` (bytes).
    void Update(std::int64_t position, Clock::time_point now);
    // Bytes a second; 0 while not known.
    double BytesPerSecond(Clock::time_point now) const;

private:
    bool moving_ = false;
    bool seen_ = false;
    std::int64_t last_ = 0;
    std::int64_t start_ = 0;
    Clock::time_point startTime_{};
};

}  // namespace ctflash
