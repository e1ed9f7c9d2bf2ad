#include "cli/ProgressBar.h"

#include <unistd.h>

#include <algorithm>
#include <string>

namespace ctflash {

namespace {
constexpr int BarWidth = 40;
}

ProgressBar::ProgressBar(std::FILE* out) : out_(out), enabled_(isatty(fileno(out)) == 1) {}

void ProgressBar::SetMax(std::int32_t max) {
    max_ = max;
    used_ = true;
    Redraw();
}

void ProgressBar::SetPosition(std::int32_t position) {
    position_ = position;
    used_ = true;
    Redraw();
}

void ProgressBar::Hide() {
    if (!enabled_ || !shown_) return;
    std::fputs("\r\033[K", out_);
    std::fflush(out_);
    shown_ = false;
}

void ProgressBar::Redraw() {
    if (!enabled_ || !used_) return;
    // Like the window's gauge: the position is clamped to 0..max; an empty range reads 0 %.
    const std::int64_t max = std::max<std::int32_t>(max_, 0);
    const std::int64_t pos = std::clamp<std::int64_t>(position_, 0, max);
    const int percent = max > 0 ? static_cast<int>(pos * 100 / max) : 0;
    const int filled = max > 0 ? static_cast<int>(pos * BarWidth / max) : 0;
    std::string bar = "\r[" + std::string(filled, '#') + std::string(BarWidth - filled, ' ') +
                      "] " + std::to_string(percent) + "%  " + std::to_string(pos) + " / " +
                      std::to_string(max) + "\033[K";
    std::fputs(bar.c_str(), out_);
    std::fflush(out_);
    shown_ = true;
}

void ProgressBar::Finish() {
    if (!enabled_ || !shown_) return;
    std::fputs("\n", out_);
    std::fflush(out_);
    shown_ = false;
}

}  // namespace ctflash
