// TForm1: the Read and Write handlers, the jobs' callbacks and the hand-over steps.
#include "comm/PortListing.h"
#include "protocol/Exchange.h"
#include "protocol/ImageCheck.h"
#include "run/RunUnit.h"
#include "run/Sha256.h"
#include "ui/FormHost.h"
#include "ui/TForm1.h"

namespace ctflash {

void TForm1::BuildJobs() {
    Reads.SetOnStart([this](Job& j, JobContext& c) { ReadsStart(j, c); });
    Reads.SetOnExecute([this](Job&, JobContext& c) { RunJob(c, run::Direction::Read); });
    Reads.SetOnTerminate([this](Job& j, JobContext& c) { ReadsTerminate(j, c); });

    Writes.SetOnStart([this](Job& j, JobContext& c) { WritesStart(j, c); });
    Writes.SetOnExecute([this](Job&, JobContext& c) { RunJob(c, run::Direction::Write); });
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

// The port's reason alone: a capture's end adds what became of its file, which the log says.
Message PortReason(const Message& why) {
    return why.id == TextId::CauseAndNote && !why.args.empty() ? why.args.front() : why;
}

}  // namespace

// The window's one port is the unit's bay, and each job one unit on it.
void TForm1::MakeExchange(Job&, JobContext& context) {
    host_ = std::make_unique<FormHost>(*this, context, journal_.get());
    const run::UnitRef unit{ShortPortName(portTextOpened_), portTextOpened_, 1};
    unitRun_ = std::make_unique<run::UnitRun>(port_, unit, *host_, *host_, texts_);
    exchange_ = &unitRun_->exchange();
}

void TForm1::DropExchange() {
    if (exchange_) exchange_->CloseFiles();
    exchange_ = nullptr;
    unitRun_.reset();
    host_.reset();
}

void TForm1::RunJob(JobContext& context, run::Direction direction) {
    run::UnitJob job;
    job.direction = direction;
    if (direction == run::Direction::Write) {
        // The file as the user named it is sent; its digest, for the journal, is of its
        // bytes as the job starts.
        job.uploadFile = job.image = exchange_->UploadFileName;
        if (journal_) {
            const run::FileDigest digest = run::Sha256OfFile(job.uploadFile);
            job.imageSize = digest.size;
            job.imageSha256 = digest.hex;
        }
    }
    const run::UnitOutcome outcome = unitRun_->Run(job);
    if (outcome.result == run::UnitResult::PortGone) {
        const Message reason = PortReason(outcome.why);
        context.Synchronize([&] { ShowPortGone(reason); });
    }
}

void TForm1::ShowJournalFailure() {
    if (!journal_ || journalFailureShown_ || !journal_->Failed()) return;
    journalFailureShown_ = true;
    const Message lost = run::NotRecordedMessage(journal_->FailureMessage(), journal_->NotRecorded());
    view_.ShowError(texts_({TextId::JournalNothingMore, {lost}}));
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
    ShowJournalFailure();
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

// The read's closing line came from RunUnit, last, before its end was recorded.
void TForm1::ReadsTerminate(Job&, JobContext&) {
    DropExchange();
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
