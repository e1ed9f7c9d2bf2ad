/*
 * Keeps the position between 0 and the maximum, and derives the percent, its text and the bar's
 * width from both.
 */
#include "ui/GaugeState.h"

#include <algorithm>

namespace ctflash {

void GaugeState::SetMaxValue(std::int32_t value) {
    max_ = std::max<std::int32_t>(value, 0);
    progress_ = std::min(progress_, max_);
}

void GaugeState::SetProgress(std::int32_t value) {
    progress_ = std::clamp<std::int32_t>(value, 0, max_);
}

int GaugeState::PercentDone() const {
    if (max_ == 0) return 0;
    // The product is taken in 64 bits so it cannot overflow; 2 of 3 gives 66, not 67.
    return static_cast<int>(std::int64_t{progress_} * 100 / max_);
}

std::string GaugeState::PercentText() const { return std::to_string(PercentDone()) + "%"; }

int GaugeState::FilledWidth(int width) const {
    if (max_ == 0) return 0;
    return static_cast<int>(std::int64_t{width} * progress_ / max_);
}

}  // namespace ctflash
