#include "cli/ConsoleHost.h"

#include <cstdio>

#include "protocol/JobState.h"

namespace ctflash {

ConsoleHost::ConsoleHost(std::string captureChoice, std::chrono::milliseconds flashTimeout)
    : captureChoice_(std::move(captureChoice)), timer_(flashTimeout) {}

void ConsoleHost::Log(const std::string& text) {
    SyncText = text;
    // Stdout and stderr are often the same terminal: the line takes the bar's place and the
    // bar comes back below it.
    bar_.Hide();
    std::fwrite(SyncText.data(), 1, SyncText.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    bar_.Redraw();
}

void ConsoleHost::SetGaugeMax(std::int32_t max) { bar_.SetMax(max); }

void ConsoleHost::SetGaugeProgress(std::int32_t position) {
    SyncProgress = position;
    bar_.SetPosition(SyncProgress);
}

void ConsoleHost::ArmFlashTimer() { timer_.Arm(); }

void ConsoleHost::DisarmFlashTimer() { timer_.Disarm(); }

bool ConsoleHost::ChooseCaptureFile() {
    if (captureChoice_.empty()) return false;
    CaptureFileName = captureChoice_;
    return true;
}

void ConsoleHost::FinishProgress() { bar_.Finish(); }

}  // namespace ctflash
