// TForm1: the Read and Write handlers, the jobs' callbacks and the hand-over steps.
#include "protocol/Exchange.h"
#include "protocol/FailureText.h"
#include "protocol/ImageCheck.h"
#include "ui/FormHost.h"
#include "ui/TForm1.h"

namespace ctflash {

void TForm1::BuildJobs() {
    Reads.SetOnStart([this](Job& j, JobContext& c) { ReadsStart(j, c); });
    Reads.SetOnExecute([this](Job&, JobContext& c) {
        RunBody(c, [](Exchange& exchange) { exchange.ReadsExecute(); });
    });
    Reads.SetOnTerminate([this](Job& j, JobContext& c) { ReadsTerminate(j, c); });

    Writes.SetOnStart([this](Job& j, JobContext& c) { WritesStart(j, c); });
    Writes.SetOnExecute([this](Job&, JobContext& c) {
        RunBody(c, [](Exchange& exchange) { exchange.WritesExecute(); });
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

void TForm1::MakeExchange(Job&, JobContext& context) {
    host_ = std::make_unique<FormHost>(*this, context);
    exchange_ = std::make_unique<Exchange>(port_, *host_, texts_);
}

void TForm1::DropExchange() {
    if (exchange_) exchange_->CloseFiles();
    exchange_.reset();
    host_.reset();
}

void TForm1::RunBody(JobContext& context, void (*body)(Exchange&)) {
    try {
        body(*exchange_);
    } catch (const std::exception& e) {
        const Failure failure = DescribeFailure(e);
        if (failure.kind == FailureKind::PortGone)
            context.Synchronize([&] { ShowPortGone(failure.text); });
        throw;
    }
}

void TForm1::ShowPortGone(const Message& reason) {
    reopenSameText_ = true;
    view_.ShowPortStatus(PortStatus::Failed, texts_(TextId::StatusGone, {portTextOpened_, reason}));
}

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
    // Before anything goes on the line: a file that is not a whole image is sent only when
    // the user says so.
    const ImageCheck check = CheckImage(UploadFileName);
    if (check.readable && !check.agrees &&
        !view_.AskYesNo(texts_(TextId::AskSendAnyway, {check.problem})))
        return;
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

// A new exchange starts with its AbortFlag clear: only an Abort pressed after the job has
// started stops it.
void TForm1::ReadsStart(Job& job, JobContext& context) {
    setControlsEnabled(false);
    MakeExchange(job, context);
}

void TForm1::WritesStart(Job& job, JobContext& context) {
    setControlsEnabled(false);
    MakeExchange(job, context);
    exchange_->UploadFileName = UploadFileName;
}

void TForm1::ReadsTerminate(Job&, JobContext& context) {
    const std::string SyncText = texts_(TextId::LogCaptureDone);
    DropExchange();
    context.Synchronize([&] { SynchroMemo(SyncText); });
    view_.Beep();
    setControlsEnabled(true);
}

void TForm1::WritesTerminate(Job&, JobContext&) {
    DropExchange();
    view_.Beep();
    setControlsEnabled(true);
}

void TForm1::SynchroMemo(const std::string& SyncText) { Log(SyncText); }

void TForm1::SynchroGauge(std::int32_t SyncProgress) {
    gauge1_.SetProgress(SyncProgress);
    view_.ShowGauge(gauge1_);
}

void TForm1::SetGaugeMaxStep(std::int32_t max) {
    gauge1_.SetMaxValue(max);
    view_.ShowGauge(gauge1_);
}

void TForm1::ArmFlashTimerStep(std::atomic<bool>& FlashTimeoutFlag) {
    FlashTimeoutFlag = false;
    view_.ArmFlashTimer(FlashTimeoutMs);
}

void TForm1::DisarmFlashTimerStep() { view_.DisarmFlashTimer(); }

bool TForm1::SaveDialogStep(std::string& name) {
    auto chosen = view_.ChooseCaptureFile(CaptureFileName);
    if (!chosen || chosen->empty()) return false;
    CaptureFileName = *chosen;
    name = CaptureFileName;
    return true;
}

}  // namespace ctflash
