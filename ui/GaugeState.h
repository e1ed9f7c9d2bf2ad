#pragma once
// The gauge's numbers, the same for every face: maximum, position and the percent shown.
// Out-of-range values are clamped, not ignored.
#include <cstdint>
#include <string>

namespace ctflash {

class GaugeState {
public:
    std::int32_t MaxValue() const { return max_; }
    // A maximum below the position pulls the position down to it. The minimum is 0, so a
    // negative maximum is taken as 0.
    void SetMaxValue(std::int32_t value);

    std::int32_t Progress() const { return progress_; }
    // Below 0 is taken as 0, above the maximum as the maximum.
    void SetProgress(std::int32_t value);

    // position × 100 ÷ maximum, fraction dropped; 0 at a maximum of 0.
    int PercentDone() const;
    // "42%"
    std::string PercentText() const;
    // How many of `width` pixels the bar fills, from the left.
    int FilledWidth(int width) const;

private:
    std::int32_t max_ = 100;
    std::int32_t progress_ = 0;
};

}  // namespace ctflash
