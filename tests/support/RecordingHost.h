#pragma once
// A host for running the exchanges inside a test's own process: it keeps the log and the
// gauge's value, runs the console's flash timer and names the capture file.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "run/FlashTimer.h"
#include "protocol/Exchange.h"

namespace ctflash::test {

class RecordingHost : public ExchangeHost {
public:
    explicit RecordingHost(std::string captureFile = {},
                           std::chrono::milliseconds flashTimeout =
                               std::chrono::milliseconds(FlashTimeoutMs))
        : captureFile_(std::move(captureFile)), timer_(flashTimeout) {}

    void Log(const std::string& text) override {
        std::lock_guard lock(mutex_);
        log_.push_back(text);
    }
    void SetGaugeMax(std::int32_t) override {}
    void SetGaugeProgress(std::int32_t value) override { progress_ = value; }
    void ArmFlashTimer(std::atomic<bool>& FlashTimeoutFlag) override {
        timer_.Arm(FlashTimeoutFlag);
    }
    void DisarmFlashTimer() override { timer_.Disarm(); }
    bool ChooseCaptureFile(std::string& CaptureFileName) override {
        if (captureFile_.empty()) return false;
        CaptureFileName = captureFile_;
        return true;
    }

    // The lines so far; any thread.
    std::vector<std::string> log() const {
        std::lock_guard lock(mutex_);
        return log_;
    }

    // The gauge's last value; any thread.
    std::int32_t progress() const { return progress_; }

private:
    std::atomic<std::int32_t> progress_{0};
    std::string captureFile_;
    mutable std::mutex mutex_;
    std::vector<std::string> log_;
    FlashTimer timer_;
};

}  // namespace ctflash::test
