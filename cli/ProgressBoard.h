#pragma once
// The progress of several uploads at once on stderr: one line per port, each fitted to the
// terminal's width and redrawn in place, erased for good at the end. Log lines and messages
// are printed through it, so that they take the board's place and the board comes back
// below them, and so that lines from several threads never mix. It draws only when stderr
// is a terminal; the lines it prints go out in any case. Every call may come from any
// thread.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "cli/TransferRate.h"
#include "text/Catalogue.h"

namespace ctflash {

class ProgressBoard {
public:
    using Clock = std::chrono::steady_clock;

    // One line per label, in this order; the bars' words in the language of `texts`.
    ProgressBoard(std::vector<std::string> labels, const Catalogue& texts);
    ProgressBoard(const ProgressBoard&) = delete;
    ProgressBoard& operator=(const ProgressBoard&) = delete;

    void SetMax(std::size_t row, std::int32_t max);
    void SetPosition(std::size_t row, std::int32_t position);
    // Text in place of the bar (waiting, flashing, the result at the end).
    void SetPhase(std::size_t row, const std::string& text);
    // A row's tally, shown after its label (a station's passed and failed units).
    void SetCounts(std::size_t row, const std::string& text);
    // A row's tag, shown right after its label and kept when the line is short of room (a
    // station's bound unit id).
    void SetTag(std::size_t row, const std::string& text);
    // A last line under the rows (a station's totals); empty: none.
    void SetFooter(const std::string& text);

    // Writes `line` and a newline to `out` (stdout or stderr), flushed, above the board.
    void Print(std::FILE* out, const std::string& line);

    // Erases the board for good; later Prints bring no board back.
    void Finish();

    struct Row {
        std::string label;
        std::string tag;     // right after the label when not empty
        std::string counts;  // after the state when not empty
        std::string phase;   // shown when not empty; else the bar
        std::int32_t max = 0;
        std::int32_t position = 0;
        TransferRate rate;
    };
    // The board's lines for `columns` columns, each shorter than columns - 2.
    static std::vector<std::string> Render(const std::vector<Row>& rows, int columns,
                                           Clock::time_point now, const Catalogue& texts,
                                           const std::string& footer = {});

private:
    void Draw(bool force);  // mutex_ held
    void Hide();            // mutex_ held

    std::mutex mutex_;
    const Catalogue& texts_;
    const bool enabled_;
    bool shown_ = false;
    std::size_t drawn_ = 0;  // lines on the screen while shown_
    std::string footer_;
    bool finished_ = false;
    std::vector<Row> rows_;
    Clock::time_point lastDraw_{};
};

}  // namespace ctflash
