/*
 * Tags what one exchange reports with `unit_` and passes it to the sinks, while timer and file
 * choice calls go to the services. Along the way it keeps the start times, the gauge and the
 * receiver's last line for later queries.
 */
#include "run/RunHost.h"

namespace ctflash::run {

RunHost::RunHost(UnitRef unit, RunSink& sinks, RunServices& services)
    : unit_(std::move(unit)),
      sinks_(sinks),
      services_(services),
      start_(std::chrono::system_clock::now()),
      steadyStart_(std::chrono::steady_clock::now()) {}

void RunHost::Begin() {
    // Only the first call counts, so later stages neither move the start times nor announce the
    // unit twice.
    if (started_) return;
    started_ = true;
    start_ = std::chrono::system_clock::now();
    steadyStart_ = std::chrono::steady_clock::now();
    sinks_.UnitStarted(unit_);
}

void RunHost::Log(const std::string& text) { sinks_.Line(unit_, Message(text), text); }

void RunHost::Report(const Message& message, const std::string& text) {
    // A line cut for its length is still the receiver's: its kept part counts.
    if ((message.id == TextId::ReceiverLine || message.id == TextId::LogLineCut) &&
        !message.args.empty()) {
        // Guards just the copy; it is released before the sinks are called, so a slow sink doesn't
        // block receiverLastLine.
        std::lock_guard lock(mutex_);
        lastLine_ = message.args.front().text;
    }
    sinks_.Line(unit_, message, text);
}

void RunHost::SetGaugeMax(std::int32_t max) {
    max_ = max;
    sinks_.GaugeMax(unit_, max);
}

void RunHost::SetGaugeProgress(std::int32_t position) {
    position_ = position;
    sinks_.GaugeProgress(unit_, position);
}

void RunHost::ArmFlashTimer(std::atomic<bool>& FlashTimeoutFlag) {
    services_.ArmFlashTimer(FlashTimeoutFlag);
}

void RunHost::DisarmFlashTimer() { services_.DisarmFlashTimer(); }

bool RunHost::ChooseCaptureFile(std::string& CaptureFileName) {
    return services_.ChooseCaptureFile(CaptureFileName);
}

void RunHost::StageReached(ExchangeStage stage) {
    // Begin comes first so that the sinks hear UnitStarted before this stage.
    if (stage == ExchangeStage::Blocks || stage == ExchangeStage::Receiving) Begin();
    sinks_.Stage(unit_, stage);
}

std::string RunHost::receiverLastLine() const {
    std::lock_guard lock(mutex_);
    return lastLine_;
}

}  // namespace ctflash::run
