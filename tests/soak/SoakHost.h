#pragma once
// A minimal host for running the exchanges inside the soak's own process: it keeps the log,
// runs the console's flash timer and names the capture file.
#include <chrono>
#include <string>
#include <vector>

#include "cli/FlashTimer.h"
#include "protocol/Exchange.h"

namespace ctflash::soak {

class SoakHost : public ExchangeHost {
  public:
    explicit SoakHost(std::string captureFile) : captureFile_(std::move(captureFile)) {}

    void Log(const std::string& text) override { log.push_back(text); }
    void SetGaugeMax(std::int32_t) override {}
    void SetGaugeProgress(std::int32_t) override {}
    void ArmFlashTimer(std::atomic<bool>& FlashTimeoutFlag) override {
        timer_.Arm(FlashTimeoutFlag);
    }
    void DisarmFlashTimer() override { timer_.Disarm(); }
    bool ChooseCaptureFile(std::string& CaptureFileName) override {
        CaptureFileName = captureFile_;
        return true;
    }

    std::vector<std::string> log;

  private:
    std::string captureFile_;
    FlashTimer timer_{std::chrono::milliseconds(FlashTimeoutMs)};
};

}  // namespace ctflash::soak
