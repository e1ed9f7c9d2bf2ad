#pragma once
// The main window's logic, toolkit-free: port selector and status, Read / Write / Abort,
// the log, the gauge, the two jobs and their hand-over steps. It says what changes through
// FormView; a face says how. Everything here runs on the UI thread; job bodies reach it
// through FormHost.
#include <cstdint>
#include <string>

#include "protocol/ExchangeHost.h"
#include "ui/FormView.h"
#include "ui/GaugeState.h"
#include "ui/jobs/Dispatcher.h"
#include "ui/jobs/Job.h"

namespace ctflash {

class TForm1 {
public:
    // `view` and `ui` must outlive the form. Nothing happens until FormCreate.
    TForm1(FormView& view, Dispatcher& ui);

    // Fills the port selector and opens its first port (or shows the list's error box).
    void FormCreate();
    // Before the face goes: a running job is aborted and waited for (its worker needs the
    // UI thread to end).
    void FormDestroy();
    // A close request: true when the window may close now. While a job runs it aborts the
    // job and closes the window once the job has ended.
    bool CloseQuery();

    // Events reported by the face.
    void ComBoxChange();
    void ComBoxDropDown();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Timer1Timer();

    void Log(const std::string& text);

    // Hand-over steps, run on the UI thread; their input is in SyncText / SyncProgress.
    void SynchroMemo(Job& job, JobContext& context);
    void SynchroGauge(Job& job, JobContext& context);
    void SetGaugeMaxStep(std::int32_t max);
    void ArmFlashTimerStep();
    void DisarmFlashTimerStep();
    // True when the user chose a file (it is in CaptureFileName); a cancel changes nothing.
    bool SaveDialogStep();

    const GaugeState& Gauge1() const { return gauge1_; }

    Job Reads;
    Job Writes;

private:
    void BuildJobs();
    // Green or red by the result of the last open, with the reason in the tooltip.
    void ShowOpenResult(const std::string& name, bool opened);
    void setControlsEnabled(bool enabled);
    // Keeps the window live until `job` has ended and its finish callback has run.
    void WaitFor(Job& job);
    // Runs an exchange body on the worker. An error that ends it has been logged by the body;
    // a port that went away also turns the status panel red with the reason. The error goes
    // on to the job, which drops it.
    void RunBody(Job& job, JobContext& context, void (*body)(ExchangeHost&));
    // Status panel red: the open port went away; choosing it again reopens it.
    void ShowPortGone(const std::string& reason);
    // A job handler may start only when no job runs and no other handler is under way
    // (one still showing its dialog would start a second job beside the first).
    bool HandlerMayStart() const;

    // Job callbacks; the bodies are the exchanges, run through a FormHost.
    void ReadsStart(Job& job, JobContext& context);
    void ReadsTerminate(Job& job, JobContext& context);
    void WritesStart(Job& job, JobContext& context);
    void WritesTerminate(Job& job, JobContext& context);

    FormView& view_;
    GaugeState gauge1_;
    bool closeAfterJob_ = false;
    bool inHandler_ = false;  // Button1Click or Button2Click is under way
    // The selector's text when the port was last opened (or the text start-up left there):
    // the port is reopened only for another name, not each time the edit ends.
    std::string portTextOpened_;
    bool reopenSameText_ = false;  // the last open failed or the port went away: retry it
};

}  // namespace ctflash
