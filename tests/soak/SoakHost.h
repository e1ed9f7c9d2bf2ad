#pragma once
// A minimal host for running the exchanges inside the soak's own process: it keeps the log,
// runs the 25 s flash timer on a thread of its own and names the capture file.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/ExchangeHost.h"
#include "protocol/JobState.h"

namespace ctflash::soak {

class SoakHost : public ExchangeHost {
  public:
    explicit SoakHost(std::string captureFile) : captureFile_(std::move(captureFile)) {}
    ~SoakHost() override { DisarmFlashTimer(); }

    void Log(const std::string& text) override { log.push_back(text); }
    void SetGaugeMax(std::int32_t) override {}
    void SetGaugeProgress(std::int32_t) override {}
    void ArmFlashTimer() override {
        DisarmFlashTimer();
        FlashTimeoutFlag = false;
        armed_ = true;
        timer_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(m_);
            if (!cv_.wait_for(lock, std::chrono::milliseconds(FlashTimeoutMs),
                              [this] { return !armed_; }))
                FlashTimeoutFlag = true;
        });
    }
    void DisarmFlashTimer() override {
        {
            std::lock_guard<std::mutex> lock(m_);
            armed_ = false;
        }
        cv_.notify_all();
        if (timer_.joinable()) timer_.join();
    }
    void ChooseCaptureFile() override { CaptureFileName = captureFile_; }

    std::vector<std::string> log;

  private:
    std::string captureFile_;
    std::mutex m_;
    std::condition_variable cv_;
    bool armed_ = false;
    std::thread timer_;
};

}  // namespace ctflash::soak
