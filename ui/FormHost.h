#pragma once
// The window's part in a job's run: a sink that hands the log lines and the gauge to the
// window, and the services the run asks of it (the flash timer, the save dialog). Every call
// is a hand-over to the UI thread through the job's context, and returns once the window has
// done it. A unit's end goes on to the journal when one is open, unless the save dialog was
// cancelled: that read did nothing at all.
#include <cstdint>
#include <string>

#include "run/JournalSink.h"
#include "run/RunHost.h"
#include "run/RunSink.h"

namespace ctflash {

class JobContext;
class TForm1;

class FormHost : public run::RunSink, public run::RunServices {
public:
    // `journal` may be null (no journal); it must outlive the host.
    FormHost(TForm1& form, JobContext& context, run::JournalSink* journal);

    // run::RunSink
    void Line(const run::UnitRef& unit, const Message& message, const std::string& text) override;
    void GaugeMax(const run::UnitRef& unit, std::int32_t max) override;
    void GaugeProgress(const run::UnitRef& unit, std::int32_t position) override;
    Message Record(const run::UnitRef& unit, const run::UnitOutcome& outcome) override;

    // run::RunServices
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
    run::JournalSink* journal_;
    bool dialogCancelled_ = false;  // worker only
};

}  // namespace ctflash
