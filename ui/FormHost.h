#pragma once
// The window as host of an exchange body: every call is a hand-over to the UI thread
// through the job's context, and returns once the window has done it.
#include <cstdint>
#include <string>

#include "protocol/ExchangeHost.h"

namespace ctflash {

class JobContext;
class TForm1;

class FormHost : public ExchangeHost {
public:
    FormHost(TForm1& form, JobContext& context);

    void Log(const std::string& text) override;
    void SetGaugeMax(std::int32_t max) override;
    void SetGaugeProgress(std::int32_t position) override;
    void ArmFlashTimer(std::atomic<bool>& FlashTimeoutFlag) override;
    void DisarmFlashTimer() override;
    bool ChooseCaptureFile(std::string& CaptureFileName) override;

    // The hand-over slots: written by the worker just before the hand-over that reads them
    // on the UI thread; the worker waits until that is done.
    std::string SyncText;
    std::int32_t SyncProgress = 0;

private:
    TForm1& form_;
    JobContext& context_;
};

}  // namespace ctflash
