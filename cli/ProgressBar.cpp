/*
 * Draws a single progress line on stderr and keeps it in place by returning to its start each
 * time. SetMax and SetPosition store the gauge's state, feed the rate and call Draw, which skips
 * redraws that come too soon after the last. RenderWithin does the layout from its arguments
 * alone, so it also serves callers that draw lines of their own. Around a log line, call Hide
 * before it and Redraw after it.
 */
#include "cli/ProgressBar.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "cli/Terminal.h"
#include "cli/TextColumns.h"

namespace ctflash {

namespace {

constexpr int MaxBarCells = 40;
constexpr int MinBarCells = 10;

std::string Format(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// "450/1024 KiB": both in the unit that suits the whole.
std::string Amount(std::int64_t position, std::int64_t max, const Catalogue& texts) {
    // The whole decides the unit for both numbers. A position of 8388608 out of 16777216 is past
    // the KiB limit and gives 8.0 and 16.0.
    constexpr double KiB = 1024.0;
    constexpr double MiB = 1024.0 * 1024.0;
    const auto p = static_cast<double>(position);
    const auto m = static_cast<double>(max);
    if (max < 10 * 1024)
        return texts(TextId::ProgressBytes, {std::to_string(position), std::to_string(max)});
    if (max < 10 * 1024 * 1024)
        return texts(TextId::ProgressKiB, {Format("%.0f", p / KiB), Format("%.0f", m / KiB)});
    return texts(TextId::ProgressMiB, {Format("%.1f", p / MiB), Format("%.1f", m / MiB)});
}

// Rounded to the nearest second: 75.4 gives 1:15, and 3725 gives 1:02:05. Hours appear only from
// 3600 on.
std::string TimeLeft(double seconds, const Catalogue& texts) {
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return texts(TextId::ProgressTimeLeft, {std::string(text)});
}

// Empty parts are skipped, so an unknown rate leaves no doubled spaces.
std::string Join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) {
        if (p.empty()) continue;
        if (!out.empty()) out += ' ';
        out += p;
    }
    return out;
}

}  // namespace

ProgressBar::ProgressBar(const Catalogue& texts) : texts_(texts), enabled_(StderrIsTerminal()) {}

std::string ProgressBar::Render(std::int64_t position, std::int64_t max, double rate,
                                int columns, const Catalogue& texts) {
    return RenderWithin(position, max, rate, ProgressLineLimit(columns), texts);
}

std::string ProgressBar::RenderWithin(std::int64_t position, std::int64_t max, double rate,
                                      int limit, const Catalogue& texts) {
    // Like the window's gauge: the position is clamped to 0..max; an empty range reads 0 %.
    max = std::max<std::int64_t>(max, 0);
    position = std::clamp<std::int64_t>(position, 0, max);
    // The division rounds down, so 100 appears only when the position has reached max: 1023 of
    // 1024 is still 99.
    const int percent = max > 0 ? static_cast<int>(position * 100 / max) : 0;
    const std::string pct = std::to_string(percent) + "%";
    const std::string amount = Amount(position, max, texts);
    // A rate of 0 means not known. Testing for it also keeps the time left from dividing by zero.
    const std::string speed =
        rate > 0 ? texts(TextId::ProgressRate, {Format("%.1f", rate / 1024.0)}) : "";
    const std::string left =
        rate > 0 ? TimeLeft(static_cast<double>(max - position) / rate, texts) : "";

    // The most that fits: all of it; without the byte count; the time left alone; only the
    // percentage. Each with the bar first, then without.
    const std::vector<std::string> lines = {Join({pct, amount, speed, left}),
                                            Join({pct, speed, left}), Join({pct, left}), pct};
    for (const auto& text : lines) {
        // The 3 is for the two brackets and the space. With a limit of 50 and a text of 30
        // columns, 17 cells remain.
        const int cells = std::min(MaxBarCells, limit - static_cast<int>(Columns(text)) - 3);
        // Too short a bar says little, so the next shorter text is tried. A bar beside a short
        // text thus wins over a longer text alone.
        if (cells < MinBarCells) continue;
        // The position is already clamped to max, so `filled` cannot exceed `cells` and the blanks
        // below cannot go negative.
        const int filled = max > 0 ? static_cast<int>(position * cells / max) : 0;
        std::string bar = "[";
        bar.append(static_cast<std::size_t>(filled), '#');
        bar.append(static_cast<std::size_t>(cells - filled), ' ');
        return bar + "] " + text;
    }
    for (const auto& text : lines)
        if (static_cast<int>(Columns(text)) <= limit) return text;
    // Not even the percentage fits.
    return {};
}

void ProgressBar::SetMax(std::int32_t max) {
    max_ = max;
    rate_.Update(position_, Clock::now());
    used_ = true;
    Draw(true);
}

void ProgressBar::SetPosition(std::int32_t position) {
    rate_.Update(position, Clock::now());
    position_ = position;
    used_ = true;
    // Reaching the end forces a draw; otherwise the last step could be held back and the bar stay
    // short of full.
    Draw(position == max_);
}

void ProgressBar::Hide() {
    if (!enabled_ || !shown_) return;
    // Back to the line's start, then erase to its end, which leaves the cursor where a log line
    // can begin.
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}

void ProgressBar::Redraw() { Draw(true); }

void ProgressBar::Draw(bool force) {
    // Before the first SetMax or SetPosition there is nothing to show, so a Redraw by then draws
    // nothing.
    if (!enabled_ || !used_) return;
    const auto now = Clock::now();
    // A hidden bar is not held back, whatever the time since the last draw.
    if (!force && shown_ && now - lastDraw_ < ProgressRedrawPeriod) return;
    lastDraw_ = now;
    std::string line = "\r";
    line += Render(position_, max_, rate_.BytesPerSecond(now), TerminalColumns(), texts_);
    // Erases what a longer earlier line left to the right.
    line += "\033[K";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    shown_ = true;
}

void ProgressBar::Finish() {
    Hide();
    used_ = false;  // a log line after the end brings no bar back
}

}  // namespace ctflash
