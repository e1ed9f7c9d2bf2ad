/*
 * Turns a run's events into terminal text, with log lines on stdout and messages and progress on
 * stderr. For one port, a bar is hidden before each write and redrawn after it. For several ports
 * or a station, an event's bay name is matched to a label to find its board row, and text is
 * printed through the board, so that both stay in step. With a tally, the board also carries
 * counts, and each unit's end is printed.
 */
#include "cli/ConsoleSinks.h"

#include <cstdio>

#include "cli/ConsoleSay.h"
#include "cli/PortResultWords.h"
#include "run/JournalSink.h"
#include "run/UnitIds.h"

namespace ctflash {

SingleText::SingleText(const Catalogue& texts) : texts_(texts), bar_(texts) {}

void SingleText::Line(const run::UnitRef&, const Message&, const std::string& text) {
    // Stdout and stderr are often the same terminal: the line takes the bar's place and the
    // bar comes back below it.
    bar_.Hide();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    // Flushed before the bar returns: stdout may be buffered, and the line could otherwise appear
    // after the bar is drawn on stderr.
    std::fflush(stdout);
    bar_.Redraw();
}

void SingleText::GaugeMax(const run::UnitRef&, std::int32_t max) { bar_.SetMax(max); }

void SingleText::GaugeProgress(const run::UnitRef&, std::int32_t position) {
    bar_.SetPosition(position);
}

void SingleText::UnitEnded(const run::UnitRef&, const run::UnitOutcome& outcome) {
    // The bar goes before any message, so that the message starts on a clean line.
    bar_.Finish();
    // An empty reason prints nothing.
    if (!outcome.why.empty()) SayOnStderr(texts_(outcome.why));
}

void SingleText::Notice(const Message& m) {
    bar_.Hide();
    SayOnStderr(texts_(m));
    bar_.Redraw();
}

void SingleText::FinishProgress() { bar_.Finish(); }

// The board and the notes are built from labels_, not from the parameter, which has been moved
// from by then. This relies on labels_ being declared before them in the class.
BoardText::BoardText(std::vector<std::string> labels, Prefix prefix, bool tally,
                     const Catalogue& texts)
    : labels_(std::move(labels)),
      prefix_(prefix),
      tally_(tally),
      texts_(texts),
      board_(labels_, texts),
      notes_(labels_.size()) {
    if (tally_) {
        // Zero counts are shown from the start, before a first Tally event arrives.
        for (std::size_t row = 0; row < labels_.size(); ++row) ShowTally(row, {}, {});
    }
}

// Finds the first row whose label equals the unit's bay exactly. A bay that matches no label falls
// back to row 0.
std::size_t BoardText::RowOf(const run::UnitRef& u) const {
    for (std::size_t row = 0; row < labels_.size(); ++row)
        if (labels_[row] == u.bay) return row;
    return 0;
}

std::string BoardText::PrefixOf(const run::UnitRef& u) const {
    if (prefix_ == Prefix::Port) return u.bay + ": ";
    return run::UnitName(u) + ": ";
}

// Does nothing without a tally. Otherwise a bay with 3 passed and 1 failed gets "3" and "1" in its
// own row, while the footer takes the sums in `all`.
void BoardText::ShowTally(std::size_t row, const run::BayTally& bay, const run::BayTally& all) {
    if (!tally_) return;
    board_.SetCounts(row, texts_(TextId::BoardCounts,
                                 {std::to_string(bay.passed), std::to_string(bay.failed)}));
    board_.SetFooter(
        texts_(TextId::BoardTotals, {std::to_string(all.passed), std::to_string(all.failed)}));
}

void BoardText::UnitIds(const std::vector<run::BayIdView>& bays) {
    // Bays are matched to rows by position here, not by label, so they must come in the labels'
    // order. The shorter list ends the loop.
    for (std::size_t row = 0; row < bays.size() && row < labels_.size(); ++row) {
        const run::BayIdView& b = bays[row];
        std::string id = texts_(run::BayIdWords(b));
        if (b.next) id += " " + texts_(TextId::BoardNextScan);
        board_.SetTag(row, id);
        // A unit flashed without an id is said, as a unit's end is: the board alone forgets.
        const std::string note = b.note.id == TextId::UnitIdWithout ? texts_(b.note) : "";
        // A note is said only when it differs from the row's last one. As an empty note is stored
        // too, the sequence A, A, empty, A says A twice.
        if (note != notes_[row] && !note.empty()) Say(labels_[row] + ": " + note);
        notes_[row] = note;
    }
}

void BoardText::Tally(const run::UnitRef& u, const run::BayTally& bay, const run::BayTally& all) {
    ShowTally(RowOf(u), bay, all);
}

void BoardText::StationEnded(const run::StationEnd& end) {
    // The board is erased first, as the totals are written straight to stderr and not through it.
    Finish();
    SayOnStderr(texts_(TextId::BoardTotals, {std::to_string(end.totals.passed),
                                             std::to_string(end.totals.failed)}));
}

void BoardText::Line(const run::UnitRef& u, const Message&, const std::string& text) {
    board_.Print(stdout, PrefixOf(u) + text);
}

void BoardText::GaugeMax(const run::UnitRef& u, std::int32_t max) {
    const std::size_t row = RowOf(u);
    board_.SetMax(row, max);
}

void BoardText::GaugeProgress(const run::UnitRef& u, std::int32_t position) {
    board_.SetPosition(RowOf(u), position);
}

void BoardText::Stage(const run::UnitRef& u, ExchangeStage stage) {
    const std::size_t row = RowOf(u);
    switch (stage) {
        case ExchangeStage::WaitingForRequest:
            // A station's bay says so when it re-arms (BayChanged).
            if (!tally_) board_.SetPhase(row, texts_(TextId::PhaseWaiting));
            break;
        case ExchangeStage::FlashWatch:
            board_.SetPhase(row, texts_(TextId::PhaseFlashing));
            break;
        // Other stages leave the row's last phase standing.
        default:
            break;
    }
}

void BoardText::UnitEnded(const run::UnitRef& u, const run::UnitOutcome& outcome) {
    const std::size_t row = RowOf(u);
    if (tally_) {
        // A station runs all day: every unit's end is a line of its own, with its time, as
        // well as the board's state.
        board_.SetPhase(row, texts_(run::UnitVerdict(outcome)));
        Say(PrefixOf(u) + texts_(run::UnitEndMessage(outcome)));
        return;
    }
    board_.SetPhase(row, texts_(PortResultWords(outcome.result)));
    // Without a tally, only a unit with a reason gets a line; the row shows the result either way.
    if (!outcome.why.empty()) Say(PrefixOf(u) + texts_(outcome.why));
}

void BoardText::BayChanged(const run::UnitRef& u, run::BayState state, const Message& why) {
    const std::size_t row = RowOf(u);
    switch (state) {
        case run::BayState::WaitingForReceiver:
            board_.SetPhase(row, texts_(TextId::BoardWaiting));
            break;
        case run::BayState::WaitingForLastUnit:
            board_.SetPhase(row, texts_(TextId::BoardLastUnit));
            break;
        case run::BayState::PortMissing:
            board_.SetPhase(row, texts_(TextId::BoardMissing, {why}));
            // The bay alone is named, whatever the prefix mode, and the reason appears both in the
            // row and as a line that stays.
            Say(u.bay + ": " + texts_(why));
            break;
        case run::BayState::WaitingForUnitId:
            // Here `why` is the whole phase text, not a detail inside another message.
            board_.SetPhase(row, texts_(why));
            break;
    }
}

void BoardText::Notice(const Message& m) { Say(texts_(m)); }

void BoardText::Say(const std::string& line) { board_.Print(stderr, CliMessage(line)); }

void BoardText::Finish() { board_.Finish(); }

}  // namespace ctflash
