/*
 * Keeps a block of lines on stderr, one per row with an optional footer, and redraws it in place
 * while several threads report to it. The public calls that change or print something take the
 * mutex, alter the state and call Draw; Hide and Draw take no lock themselves and count on the
 * caller holding it. Render turns the rows into lines, and drawn_ remembers how many went out, so
 * that the next redraw or erase knows how far up to go. After Finish no call draws the board
 * again.
 */
#include "cli/ProgressBoard.h"

#include <algorithm>

#include "cli/ProgressBar.h"
#include "cli/Terminal.h"
#include "cli/TextColumns.h"

namespace ctflash {

namespace {

// Below this many columns for a row's state, its tally is left off.
constexpr int MinBoardStateColumns = 24;

}  // namespace

ProgressBoard::ProgressBoard(std::vector<std::string> labels, const Catalogue& texts)
    : texts_(texts), enabled_(StderrIsTerminal()) {
    for (auto& label : labels) {
        Row row;
        row.label = std::move(label);
        rows_.push_back(std::move(row));
    }
}

std::vector<std::string> ProgressBoard::Render(const std::vector<Row>& rows, int columns,
                                               Clock::time_point now,
                                               const Catalogue& texts,
                                               const std::string& footer) {
    // The widths are taken over all rows first, so that the columns line up from row to row.
    std::size_t labelWidth = 0;
    std::size_t countsWidth = 0;
    std::size_t tagWidth = 0;
    for (const Row& r : rows) {
        labelWidth = std::max(labelWidth, Columns(r.label));
        tagWidth = std::max(tagWidth, Columns(r.tag));
        countsWidth = std::max(countsWidth, Columns(r.counts));
    }
    // As the single bar: the cursor never reaches the last columns, so nothing wraps.
    const int limit = ProgressLineLimit(columns);
    std::vector<std::string> lines;
    for (const Row& r : rows) {
        std::string line = r.label + std::string(labelWidth - Columns(r.label), ' ') + "  ";
        if (tagWidth > 0) {
            // At most half the line, so that what the bay is doing still shows.
            const int half = std::max(0, (limit - static_cast<int>(Columns(line))) / 2 - 2);
            // With a limit of 79 and labels 7 wide, half is (79 - 9) / 2 - 2 = 33, so a longer tag
            // is cut to 33 columns.
            const int width = std::min(static_cast<int>(tagWidth), half);
            std::string tag = FitToColumns(r.tag, width);
            // Padded to the common width, so a row without a tag keeps its state in line with the
            // others.
            tag += std::string(static_cast<std::size_t>(width) - Columns(tag), ' ');
            line += tag + "  ";
        }
        int room = limit - static_cast<int>(Columns(line));
        // The tally goes last, and goes first when the line is short of room: what the bay
        // is doing matters more.
        const int tallyRoom = countsWidth > 0 ? static_cast<int>(countsWidth) + 2 : 0;
        // With 70 columns of room and tallies 10 wide, 58 remain and the tally stays; with 30 only
        // 18 would, so it goes. Label and tag are padded alike in each row, so the rows decide the
        // same way.
        const bool tally = tallyRoom > 0 && room - tallyRoom >= MinBoardStateColumns;
        if (tally) room -= tallyRoom;
        // A phase, when set, takes the place of the bar; an empty one lets the bar show.
        std::string state =
            !r.phase.empty()
                ? FitToColumns(r.phase, room)
                : ProgressBar::RenderWithin(r.position, r.max, r.rate.BytesPerSecond(now), room,
                                            texts);
        if (tally) {
            const std::size_t used = Columns(state);
            // Fills the state up to its room so that the tallies stand under one another. The test
            // keeps the unsigned subtraction from wrapping.
            if (used < static_cast<std::size_t>(room)) state += std::string(room - used, ' ');
            state += "  " + r.counts;
        }
        lines.push_back(FitToColumns(line + state, limit));
    }
    if (!footer.empty()) lines.push_back(FitToColumns(footer, limit));
    return lines;
}

// at() throws std::out_of_range for a row that does not exist, here and in the other setters, and
// the lock guard then releases the mutex.
void ProgressBoard::SetTag(std::size_t row, const std::string& text) {
    std::lock_guard lock(mutex_);
    rows_.at(row).tag = text;
    Draw(true);
}

void ProgressBoard::SetMax(std::size_t row, std::int32_t max) {
    std::lock_guard lock(mutex_);
    rows_.at(row).max = max;
    Draw(true);
}

void ProgressBoard::SetPosition(std::size_t row, std::int32_t position) {
    std::lock_guard lock(mutex_);
    Row& r = rows_.at(row);
    r.position = position;
    // Progress ends the phase, so the bar comes back with the first position after it.
    r.phase.clear();
    r.rate.Update(position, Clock::now());
    // Ordinary steps may be skipped by the redraw period, but the one that reaches max is drawn.
    Draw(position == r.max);
}

void ProgressBoard::SetPhase(std::size_t row, const std::string& text) {
    std::lock_guard lock(mutex_);
    rows_.at(row).phase = text;
    Draw(true);
}

void ProgressBoard::SetCounts(std::size_t row, const std::string& text) {
    std::lock_guard lock(mutex_);
    rows_.at(row).counts = text;
    Draw(true);
}

void ProgressBoard::SetFooter(const std::string& text) {
    std::lock_guard lock(mutex_);
    footer_ = text;
    Draw(true);
}

// Erasing, writing and redrawing happen under one lock, so no other thread can draw the board in
// the middle of the line. The flush comes before Draw because `out` may be a different stream from
// the board's stderr. The line is written even when no board is drawn.
void ProgressBoard::Print(std::FILE* out, const std::string& line) {
    std::lock_guard lock(mutex_);
    Hide();
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
    std::fflush(out);
    Draw(true);
}

void ProgressBoard::Finish() {
    std::lock_guard lock(mutex_);
    // Erased while the board still counts as shown; from then on finished_ stops Draw, while Print
    // still writes its lines.
    Hide();
    finished_ = true;
}

void ProgressBoard::Hide() {
    if (!enabled_ || !shown_) return;
    // The cursor rests at the end of the last line: clear it and every line above it.
    std::string erase = "\r\033[K";
    // Starts at 1 because the last line is cleared already: three lines need two moves up.
    for (std::size_t i = 1; i < drawn_; ++i) erase += "\033[A\033[K";
    std::fputs(erase.c_str(), stderr);
    std::fflush(stderr);
    shown_ = false;
}

void ProgressBoard::Draw(bool force) {
    if (!enabled_ || finished_ || rows_.empty()) return;
    const auto now = Clock::now();
    // Only a board that is on the screen is held back; after Hide the next Draw goes out at once.
    if (!force && shown_ && now - lastDraw_ < ProgressRedrawPeriod) return;
    lastDraw_ = now;
    const std::vector<std::string> lines = Render(rows_, TerminalColumns(), now, texts_, footer_);
    std::string out = "\r";
    // From the last line up to the first, over which the new block is written. After Hide the
    // cursor is there already.
    if (shown_ && drawn_ > 1) out += "\033[" + std::to_string(drawn_ - 1) + "A";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += lines[i] + "\033[K";
        // No newline after the last line: the cursor stays on it, which is where Hide and the next
        // Draw expect it.
        if (i + 1 < lines.size()) out += "\n";
    }
    std::fputs(out.c_str(), stderr);
    std::fflush(stderr);
    shown_ = true;
    drawn_ = lines.size();
}

}  // namespace ctflash
