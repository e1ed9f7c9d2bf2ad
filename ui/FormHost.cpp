#include "ui/FormHost.h"

#include "protocol/JobState.h"
#include "ui/TForm1.h"
#include "ui/jobs/Job.h"

namespace ctflash {

FormHost::FormHost(TForm1& form, Job& job, JobContext& context)
    : form_(form), job_(job), context_(context) {}

void FormHost::Log(const std::string& text) {
    SyncText = text;
    context_.Synchronize([this] { form_.SynchroMemo(job_, context_); });
}

void FormHost::SetGaugeMax(std::int32_t max) {
    context_.Synchronize([this, max] { form_.SetGaugeMaxStep(max); });
}

void FormHost::SetGaugeProgress(std::int32_t position) {
    SyncProgress = position;
    context_.Synchronize([this] { form_.SynchroGauge(job_, context_); });
}

void FormHost::ArmFlashTimer() {
    context_.Synchronize([this] { form_.ArmFlashTimerStep(); });
}

void FormHost::DisarmFlashTimer() {
    context_.Synchronize([this] { form_.DisarmFlashTimerStep(); });
}

bool FormHost::ChooseCaptureFile() {
    bool chosen = false;
    context_.Synchronize([this, &chosen] { chosen = form_.SaveDialogStep(); });
    return chosen;
}

}  // namespace ctflash
