#include "cli/ConsoleHost.h"

#include <cstdio>

namespace ctflash {

ConsoleHost::ConsoleHost(std::string captureChoice, std::chrono::milliseconds flashTimeout,
                         const Catalogue& texts)
    : captureChoice_(std::move(captureChoice)), bar_(texts), timer_(flashTimeout) {}

void ConsoleHost::Log(const std::string& text) {
    // Stdout and stderr are often the same terminal: the line takes the bar's place and the
    // bar comes back below it.
    bar_.Hide();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    bar_.Redraw();
}

void ConsoleHost::SetGaugeMax(std::int32_t max) { bar_.SetMax(max); }

void ConsoleHost::SetGaugeProgress(std::int32_t position) { bar_.SetPosition(position); }

void ConsoleHost::ArmFlashTimer(std::atomic<bool>& FlashTimeoutFlag) {
    timer_.Arm(FlashTimeoutFlag);
}

void ConsoleHost::DisarmFlashTimer() { timer_.Disarm(); }

bool ConsoleHost::ChooseCaptureFile(std::string& CaptureFileName) {
    if (captureChoice_.empty()) return false;
    CaptureFileName = captureChoice_;
    return true;
}

void ConsoleHost::FinishProgress() { bar_.Finish(); }

}  // namespace ctflash
