#pragma once
// The host of one exchange in a run: what the exchange says becomes events for the run's
// sinks; the flash timer and the capture's file choice are the services of whoever runs it
// (the console's timer and command line, the window's timer and save dialog).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "protocol/ExchangeHost.h"
#include "run/RunSink.h"

namespace ctflash::run {

class RunServices {
public:
    virtual ~RunServices() = default;
    virtual void ArmFlashTimer(std::atomic<bool>& FlashTimeoutFlag) = 0;
    virtual void DisarmFlashTimer() = 0;
    virtual bool ChooseCaptureFile(std::string& CaptureFileName) = 0;
};

class RunHost : public ExchangeHost {
public:
    RunHost(UnitRef unit, RunSink& sinks, RunServices& services);

    void Log(const std::string& text) override;
    void Report(const Message& message, const std::string& text) override;
    void SetGaugeMax(std::int32_t max) override;
    void SetGaugeProgress(std::int32_t position) override;
    void ArmFlashTimer(std::atomic<bool>& FlashTimeoutFlag) override;
    void DisarmFlashTimer() override;
    bool ChooseCaptureFile(std::string& CaptureFileName) override;
    void StageReached(ExchangeStage stage) override;

    const UnitRef& unit() const { return unit_; }
    RunSink& sinks() { return sinks_; }
    // When the unit began: the receiver's "C" answered (write), the capture's start (read);
    // the host's making until then.
    std::chrono::system_clock::time_point start() const { return start_; }
    std::chrono::steady_clock::time_point steadyStart() const { return steadyStart_; }
    bool started() const { return started_.load(); }
    std::int32_t gaugeMax() const { return max_; }
    std::int32_t gaugePosition() const { return position_; }
    std::string receiverLastLine() const;

private:
    void Begin();

    UnitRef unit_;
    RunSink& sinks_;
    RunServices& services_;
    std::chrono::system_clock::time_point start_;
    std::chrono::steady_clock::time_point steadyStart_;
    std::atomic<bool> started_{false};
    std::int32_t max_ = 0;
    std::int32_t position_ = 0;
    mutable std::mutex mutex_;
    std::string lastLine_;
};

}  // namespace ctflash::run
