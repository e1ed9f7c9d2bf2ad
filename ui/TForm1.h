#pragma once
// The main window's logic, toolkit-free: port selector and status, Read / Write / Abort,
// the log, the gauge, the two jobs and their hand-over steps, the journal. It says what
// changes through FormView; a face says how. Everything here runs on the UI thread; each job
// runs its unit through the one run path (run::RunUnit), whose events reach the window
// through FormHost.
#include <cstdint>
#include <memory>
#include <string>

#include "comm/Port.h"
#include "comm/PortListing.h"
#include "protocol/Exchange.h"
#include "run/JournalSink.h"
#include "run/RunHost.h"
#include "run/RunUnit.h"
#include "ui/FormHost.h"
#include "ui/FormView.h"
#include "ui/GaugeState.h"
#include "ui/jobs/Dispatcher.h"
#include "ui/jobs/Job.h"

namespace ctflash {

class TForm1 {
public:
    // `view` and `ui` must outlive the form. Nothing happens until FormCreate. Everything it
    // says is in the language of `texts`. `lister` replaces the system's port listing
    // (tests); empty: the system's. `journal` names the journal every unit is recorded in;
    // empty: none.
    TForm1(FormView& view, Dispatcher& ui, const Catalogue& texts, PortLister lister = {},
           std::string journal = {});

    // Opens the journal, if one is named; then fills the port selector and opens its first
    // port (or shows the list's error box). A journal that cannot be opened is shown in the
    // error box and nothing else happens: see JournalRefused.
    void FormCreate();
    // The journal could not be opened at start-up: the window must not be shown, nothing
    // may run unrecorded; the program ends with run::ExitJournalFailed.
    bool JournalRefused() const { return journalRefused_; }
    // Before the face goes: a running job is aborted and waited for (its worker needs the
    // UI thread to end).
    void FormDestroy();
    // A close request: true when the window may close now. While a job runs it aborts the
    // job and closes the window once the job has ended.
    bool CloseQuery();

    // Events reported by the face.
    // The selector's text was edited and the edit has ended: the port is opened again only
    // for another name, or when the last open failed or the port went away in a job.
    void ComBoxChange();
    // The user chose an entry of the list or confirmed the text (Enter): the named port is
    // opened again even under the name already open, which may have gone away and come back
    // while no job ran (nothing notices that until a transfer fails).
    void ComBoxSelect();
    void ComBoxDropDown();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Timer1Timer();

    void Log(const std::string& text);

    // Hand-over steps, run on the UI thread; their input is in the job's hand-over slots.
    void SynchroMemo(const std::string& SyncText);
    void SynchroGauge(std::int32_t SyncProgress);
    void SetGaugeMaxStep(std::int32_t max);
    void ArmFlashTimerStep(std::atomic<bool>& FlashTimeoutFlag);
    void DisarmFlashTimerStep();
    // True when the user chose a file: it becomes CaptureFileName and goes into `chosen`. A
    // cancel changes nothing.
    bool SaveDialogStep(std::string& chosen);

    const GaugeState& Gauge1() const { return gauge1_; }
    const Catalogue& texts() const { return texts_; }
    // The window's one port, open from start-up or the last change of the selector.
    const Port& port() const { return port_; }
    // The exchange of the running job; null while no job runs.
    const Exchange* exchange() const { return exchange_; }

    Job Reads;
    Job Writes;
    // The names chosen in the last dialogs that were not cancelled; the dialogs open on them.
    std::string UploadFileName;
    std::string CaptureFileName;

private:
    void BuildJobs();
    // Green or red by the result of the last open, with the reason in the tooltip.
    void ShowOpenResult(const std::string& name, bool opened);
    void setControlsEnabled(bool enabled);
    // Keeps the window live until `job` has ended and its finish callback has run.
    void WaitFor(Job& job);
    // Makes the job's exchange, its run host and the window's sink, on the UI thread before
    // the worker runs.
    void MakeExchange(Job& job, JobContext& context);
    // Runs the job's unit on the worker through run::RunUnit, which logs how it ended (an
    // error, and the read's closing line) and records it in the journal. A port that went
    // away also turns the status panel red with the reason.
    void RunJob(JobContext& context, run::Direction direction);
    // The job's finish: its file closed, the exchange gone, Abort with nothing left to stop.
    void DropExchange();
    // Status panel red: the open port went away; choosing it again reopens it.
    void ShowPortGone(const Message& reason);
    // A job handler may start only when no job runs and no other handler is under way
    // (one still showing its dialog would start a second job beside the first).
    bool HandlerMayStart() const;
    // False, with the error box shown, when the journal named cannot be opened.
    bool OpenJournal();
    // After a job: a journal that failed is said once, in a box, with the unit it lost.
    void ShowJournalFailure();

    // Job callbacks; the bodies are units of the run path, reported through a FormHost.
    void ReadsStart(Job& job, JobContext& context);
    void ReadsTerminate(Job& job, JobContext& context);
    void WritesStart(Job& job, JobContext& context);
    void WritesTerminate(Job& job, JobContext& context);

    FormView& view_;
    const Catalogue& texts_;
    PortLister lister_;
    Port port_;
    // The running job's sink and its unit's run (host and exchange): made by its start step,
    // dropped by its finish step, both on the UI thread; the worker uses them in between.
    std::unique_ptr<FormHost> host_;
    std::unique_ptr<run::UnitRun> unitRun_;
    Exchange* exchange_ = nullptr;  // unitRun_'s
    std::string journalPath_;
    std::unique_ptr<run::JournalSink> journal_;
    bool journalRefused_ = false;
    bool journalFailureShown_ = false;
    GaugeState gauge1_;
    bool closeAfterJob_ = false;
    bool inHandler_ = false;  // Button1Click or Button2Click is under way
    // The selector's text when the port was last opened (or the text start-up left there):
    // the port is reopened only for another name, not each time the edit ends.
    std::string portTextOpened_;
    bool reopenSameText_ = false;  // the last open failed or the port went away: retry it
};

}  // namespace ctflash
