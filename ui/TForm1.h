#pragma once
// The main window: port selector and status, Read / Write / Abort, the log and the gauge.
// Everything here runs on the UI thread; job bodies reach it through FormHost.
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "ui/FileChooser.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace ctflash {

class DialogFileChooser;
class Gauge;
class Job;
class JobContext;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Builds every component, then runs FormCreate (which may show the error box before
    // the window is shown).
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Replaces the file dialogs (tests); nullptr puts the dialogs back.
    void SetFileChooser(FileChooser* chooser);
    FileChooser& Chooser();

    void Log(const std::string& text);

    // Hand-over steps, run on the UI thread; their input is in SyncText / SyncProgress.
    void SynchroMemo(Job& job, JobContext& context);
    void SynchroGauge(Job& job, JobContext& context);
    void SetGaugeMaxStep(std::int32_t max);
    void ArmFlashTimerStep();
    void DisarmFlashTimerStep();
    bool SaveDialogStep();

    // Components, named as on the form.
    QPlainTextEdit* Logger = nullptr;
    QGroupBox* CommBox = nullptr;
    QComboBox* ComBox = nullptr;
    QLabel* PCon = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    Gauge* Gauge1 = nullptr;
    QTimer* Timer1 = nullptr;
    Job* Reads = nullptr;
    Job* Writes = nullptr;

public slots:
    void ComBoxChange();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Timer1Timer();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildComponents();
    void BuildJobs();
    void FormCreate();

    // Green or red by the result of the last open, with the reason in the tooltip.
    void ShowOpenResult(const std::string& name, bool opened);
    void setControlsEnabled(bool enabled);
    // Keeps the window live (painting, Abort, hand-overs) until `job` has ended and its
    // finish callback has run, sleeping in an event loop rather than spinning.
    void WaitFor(Job& job);

    // Job callbacks; the bodies are the exchanges, run through a FormHost.
    void ReadsStart(Job& job, JobContext& context);
    void ReadsTerminate(Job& job, JobContext& context);
    void WritesStart(Job& job, JobContext& context);
    void WritesTerminate(Job& job, JobContext& context);

    std::unique_ptr<DialogFileChooser> dialogs_;
    FileChooser* chooser_ = nullptr;
    bool closeAfterJob_ = false;
};

}  // namespace ctflash
