/*
 * Passes one port's upload events on to its row of the shared board, and its flash waits to its
 * own timer.
 */
#include "cli/PortConsoleHost.h"

#include <cstdio>

namespace ctflash {

PortConsoleHost::PortConsoleHost(ProgressBoard& board, std::size_t row, std::string shortName,
                                 std::chrono::milliseconds flashTimeout, const Catalogue& texts)
    : board_(board),
      row_(row),
      prefix_(std::move(shortName) + ": "),
      texts_(texts),
      timer_(flashTimeout) {}

// Goes through the board, not straight to stdout, so that the board can step aside for the line.
void PortConsoleHost::Log(const std::string& text) { board_.Print(stdout, prefix_ + text); }

void PortConsoleHost::SetGaugeMax(std::int32_t max) {
    board_.SetMax(row_, max);
    // This phase stands in for the bar until the first SetGaugeProgress, as the board's
    // SetPosition clears it.
    board_.SetPhase(row_, texts_(TextId::PhaseWaiting));
}

void PortConsoleHost::SetGaugeProgress(std::int32_t position) {
    acknowledged_ = static_cast<std::uint32_t>(position);
    board_.SetPosition(row_, position);
}

void PortConsoleHost::ArmFlashTimer(std::atomic<bool>& FlashTimeoutFlag) {
    board_.SetPhase(row_, texts_(TextId::PhaseFlashing));
    timer_.Arm(FlashTimeoutFlag);
}

void PortConsoleHost::DisarmFlashTimer() { timer_.Disarm(); }

// False at once; the name passed in is left untouched.
bool PortConsoleHost::ChooseCaptureFile(std::string&) { return false; }

}  // namespace ctflash
