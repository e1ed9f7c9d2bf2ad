#pragma once
// The gauge of the console: one line on stderr, redrawn in place, that never wraps — it is
// fitted to the terminal's width at every redraw. It shows the bar, the percentage, the
// bytes, the rate and the time left as far as the width allows. It draws only when stderr is
// a terminal; otherwise every call does nothing. Its words are the chosen language's.
#include <chrono>
#include <cstdint>
#include <string>

#include "cli/TransferRate.h"
#include "text/Catalogue.h"

namespace ctflash {

class ProgressBar {
public:
    using Clock = std::chrono::steady_clock;

    explicit ProgressBar(const Catalogue& texts);

    void SetMax(std::int32_t max);
    void SetPosition(std::int32_t position);
    // Erases the bar so a log line can take its place; Redraw puts it back below that line.
    void Hide();
    void Redraw();
    // Erases the bar for good: nothing of it stays on the screen.
    void Finish();

    // The line for `columns` columns (never longer than columns - 1, so the cursor never
    // reaches the last column and wraps); `rate` in bytes a second, 0 when not known yet.
    static std::string Render(std::int64_t position, std::int64_t max, double rate,
                              int columns, const Catalogue& texts);
    // The same for a line at most `limit` columns wide.
    static std::string RenderWithin(std::int64_t position, std::int64_t max, double rate,
                                    int limit, const Catalogue& texts);

private:
    void Draw(bool force);

    const Catalogue& texts_;
    bool enabled_;
    bool shown_ = false;
    bool used_ = false;
    std::int32_t max_ = 100;
    std::int32_t position_ = 0;
    TransferRate rate_;
    Clock::time_point lastDraw_{};
};

}  // namespace ctflash
