// TForm1: the Read and Write handlers, the jobs' callbacks and the hand-over steps.
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include "protocol/Capture.h"
#include "protocol/JobState.h"
#include "protocol/Upload.h"
#include "ui/FormHost.h"
#include "ui/Gauge.h"
#include "ui/TForm1.h"
#include "ui/jobs/Job.h"

namespace ctflash {

void TForm1::BuildJobs() {
    Reads = new Job(QThread::LowPriority, this);
    Reads->setObjectName(QStringLiteral("Reads"));
    Reads->SetOnStart([this](Job& j, JobContext& c) { ReadsStart(j, c); });
    Reads->SetOnExecute([this](Job& j, JobContext& c) {
        FormHost host(*this, j, c);
        ReadsExecute(host);
    });
    Reads->SetOnTerminate([this](Job& j, JobContext& c) { ReadsTerminate(j, c); });

    Writes = new Job(QThread::NormalPriority, this);
    Writes->setObjectName(QStringLiteral("Writes"));
    Writes->SetOnStart([this](Job& j, JobContext& c) { WritesStart(j, c); });
    Writes->SetOnExecute([this](Job& j, JobContext& c) {
        FormHost host(*this, j, c);
        WritesExecute(host);
    });
    Writes->SetOnTerminate([this](Job& j, JobContext& c) { WritesTerminate(j, c); });
}

void TForm1::Button1Click() {
    Reads->Start();
    WaitFor(*Reads);
}

void TForm1::Button2Click() {
    if (auto chosen = Chooser().ChooseUploadFile(UploadFileName)) UploadFileName = *chosen;
    if (UploadFileName.empty()) return;
    Writes->Start();
    WaitFor(*Writes);
}

void TForm1::WaitFor(Job& job) {
    if (job.IsRunning()) {
        QEventLoop loop;
        connect(&job, &Job::Ended, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // A nested loop returns at once after the application was told to quit; the job still
    // needs the UI thread for its hand-overs, so keep serving it, sleeping between events.
    while (job.IsRunning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (closeAfterJob_) {
        closeAfterJob_ = false;
        close();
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
    QApplication::beep();
    setControlsEnabled(true);
}

void TForm1::WritesTerminate(Job&, JobContext&) {
    if (UploadFile.is_open()) UploadFile.close();
    QApplication::beep();
    setControlsEnabled(true);
    AbortFlag = false;
}

void TForm1::SynchroMemo(Job&, JobContext&) { Log(SyncText); }

void TForm1::SynchroGauge(Job&, JobContext&) { Gauge1->SetProgress(SyncProgress); }

void TForm1::SetGaugeMaxStep(std::int32_t max) { Gauge1->SetMaxValue(max); }

void TForm1::ArmFlashTimerStep() {
    FlashTimeoutFlag = false;
    Timer1->start();
}

void TForm1::DisarmFlashTimerStep() { Timer1->stop(); }

bool TForm1::SaveDialogStep() {
    auto chosen = Chooser().ChooseCaptureFile(CaptureFileName);
    if (chosen) CaptureFileName = *chosen;
    return chosen.has_value();
}

}  // namespace ctflash
