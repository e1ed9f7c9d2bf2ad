/*
 * Carries a running job's output and requests from the worker thread to the form. Window calls are
 * wrapped in steps for the job's Synchronize, which waits for them, while unit records go straight
 * to the journal.
 */
#include "ui/FormHost.h"

#include "ui/TForm1.h"
#include "ui/jobs/Job.h"

namespace ctflash {

FormHost::FormHost(TForm1& form, JobContext& context, run::JournalSink* journal)
    : form_(form), context_(context), journal_(journal) {}

void FormHost::Line(const run::UnitRef&, const Message&, const std::string& text) {
    SyncText = text;
    context_.Synchronize([this] { form_.SynchroMemo(SyncText); });
}

void FormHost::GaugeMax(const run::UnitRef&, std::int32_t max) {
    context_.Synchronize([this, max] { form_.SetGaugeMaxStep(max); });
}

void FormHost::GaugeProgress(const run::UnitRef&, std::int32_t position) {
    SyncProgress = position;
    context_.Synchronize([this] { form_.SynchroGauge(SyncProgress); });
}

Message FormHost::Record(const run::UnitRef& unit, const run::UnitOutcome& outcome) {
    if (!journal_ || dialogCancelled_) return {};
    return journal_->Record(unit, outcome);
}

void FormHost::ArmFlashTimer(std::atomic<bool>& FlashTimeoutFlag) {
    context_.Synchronize([this, &FlashTimeoutFlag] { form_.ArmFlashTimerStep(FlashTimeoutFlag); });
}

void FormHost::DisarmFlashTimer() {
    context_.Synchronize([this] { form_.DisarmFlashTimerStep(); });
}

bool FormHost::ChooseCaptureFile(std::string& CaptureFileName) {
    bool chosen = false;
    // The step writes through references to this call's variables, which holds only because
    // Synchronize returns after the step has run.
    context_.Synchronize(
        [this, &chosen, &CaptureFileName] { chosen = form_.SaveDialogStep(CaptureFileName); });
    // Set anew by each dialog, so a later accepted one lets Record write again.
    dialogCancelled_ = !chosen;
    return chosen;
}

}  // namespace ctflash
