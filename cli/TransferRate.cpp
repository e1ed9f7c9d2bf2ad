/*
 * Averages a transfer's speed over the whole stretch since its position first changed.
 */
#include "cli/TransferRate.h"

namespace ctflash {

void TransferRate::Update(std::int64_t position, Clock::time_point now) {
    // The first call only sets a baseline, so a nonzero starting position does not count as bytes
    // moved.
    if (seen_ && !moving_ && position != last_) {
        moving_ = true;
        start_ = last_;
        startTime_ = now;
    }
    seen_ = true;
    last_ = position;
}

double TransferRate::BytesPerSecond(Clock::time_point now) const {
    if (!moving_) return 0;
    const double seconds = std::chrono::duration<double>(now - startTime_).count();
    // A position back at or below the start gives 0 rather than a negative rate.
    if (seconds < 0.5 || last_ <= start_) return 0;
    return static_cast<double>(last_ - start_) / seconds;
}

}  // namespace ctflash
