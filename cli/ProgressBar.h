#pragma once
// The gauge of the console: one line on stderr, redrawn in place. It draws only when
// stderr is a terminal; otherwise every call does nothing.
#include <cstdint>
#include <cstdio>

namespace ctflash {

class ProgressBar {
public:
    explicit ProgressBar(std::FILE* out);

    void SetMax(std::int32_t max);
    void SetPosition(std::int32_t position);
    // Removes the bar so a log line can take its place; the next Redraw puts it back.
    void Hide();
    void Redraw();
    // Leaves the last state on screen and moves below it.
    void Finish();

private:
    std::FILE* out_;
    bool enabled_;
    bool shown_ = false;
    bool used_ = false;
    std::int32_t max_ = 100;
    std::int32_t position_ = 0;
};

}  // namespace ctflash
