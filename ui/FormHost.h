#pragma once
// The window as host of an exchange body: every call is a hand-over to the UI thread
// through the job's context, and returns once the window has done it.
#include "protocol/ExchangeHost.h"

namespace ctflash {

class Job;
class JobContext;
class TForm1;

class FormHost : public ExchangeHost {
public:
    FormHost(TForm1& form, Job& job, JobContext& context);

    void Log(const std::string& text) override;
    void SetGaugeMax(std::int32_t max) override;
    void SetGaugeProgress(std::int32_t position) override;
    void ArmFlashTimer() override;
    void DisarmFlashTimer() override;
    bool ChooseCaptureFile() override;

private:
    TForm1& form_;
    Job& job_;
    JobContext& context_;
};

}  // namespace ctflash
