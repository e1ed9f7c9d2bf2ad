// TForm1: the Read and Write handlers, the jobs' callbacks and the hand-over steps.
#include "protocol/Capture.h"
#include "protocol/JobState.h"
#include "protocol/Upload.h"
#include "ui/FormHost.h"
#include "ui/TForm1.h"

namespace ctflash {

void TForm1::BuildJobs() {
    Reads.SetOnStart([this](Job& j, JobContext& c) { ReadsStart(j, c); });
    Reads.SetOnExecute([this](Job& j, JobContext& c) {
        FormHost host(*this, j, c);
        ReadsExecute(host);
    });
    Reads.SetOnTerminate([this](Job& j, JobContext& c) { ReadsTerminate(j, c); });

    Writes.SetOnStart([this](Job& j, JobContext& c) { WritesStart(j, c); });
    Writes.SetOnExecute([this](Job& j, JobContext& c) {
        FormHost host(*this, j, c);
        WritesExecute(host);
    });
    Writes.SetOnTerminate([this](Job& j, JobContext& c) { WritesTerminate(j, c); });

    for (Job* job : {&Reads, &Writes}) job->SetOnEnded([this] { view_.JobEnded(); });
}

namespace {

// Marks a job handler as under way for as long as it runs, its dialog included.
class HandlerScope {
public:
    explicit HandlerScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~HandlerScope() { flag_ = false; }

private:
    bool& flag_;
};

}  // namespace

bool TForm1::HandlerMayStart() const {
    return !inHandler_ && !Reads.IsRunning() && !Writes.IsRunning();
}

void TForm1::Button1Click() {
    if (!HandlerMayStart()) return;
    HandlerScope scope(inHandler_);
    Reads.Start();
    WaitFor(Reads);
}

void TForm1::Button2Click() {
    if (!HandlerMayStart()) return;
    HandlerScope scope(inHandler_);
    // Cancel means no job at all, even with a file chosen before.
    auto chosen = view_.ChooseUploadFile(UploadFileName);
    if (!chosen || chosen->empty()) return;
    UploadFileName = *chosen;
    Writes.Start();
    WaitFor(Writes);
}

void TForm1::WaitFor(Job& job) {
    view_.WaitForJob([&job] { return job.IsRunning(); });
    if (closeAfterJob_) {
        closeAfterJob_ = false;
        view_.CloseWindow();
    }
}

void TForm1::ReadsStart(Job&, JobContext&) {
    setControlsEnabled(false);
    AbortFlag = false;
}

void TForm1::WritesStart(Job&, JobContext&) {
    setControlsEnabled(false);
    AbortFlag = false;
}

void TForm1::ReadsTerminate(Job& job, JobContext& context) {
    SyncText = "Завершено";
    if (CaptureFile.is_open()) CaptureFile.close();
    context.Synchronize([&] { SynchroMemo(job, context); });
    AbortFlag = false;
    view_.Beep();
    setControlsEnabled(true);
}

void TForm1::WritesTerminate(Job&, JobContext&) {
    if (UploadFile.is_open()) UploadFile.close();
    view_.Beep();
    setControlsEnabled(true);
    AbortFlag = false;
}

void TForm1::SynchroMemo(Job&, JobContext&) { Log(SyncText); }

void TForm1::SynchroGauge(Job&, JobContext&) {
    gauge1_.SetProgress(SyncProgress);
    view_.ShowGauge(gauge1_);
}

void TForm1::SetGaugeMaxStep(std::int32_t max) {
    gauge1_.SetMaxValue(max);
    view_.ShowGauge(gauge1_);
}

void TForm1::ArmFlashTimerStep() {
    FlashTimeoutFlag = false;
    view_.ArmFlashTimer(FlashTimeoutMs);
}

void TForm1::DisarmFlashTimerStep() { view_.DisarmFlashTimer(); }

bool TForm1::SaveDialogStep() {
    auto chosen = view_.ChooseCaptureFile(CaptureFileName);
    if (!chosen || chosen->empty()) return false;
    CaptureFileName = *chosen;
    return true;
}

}  // namespace ctflash
