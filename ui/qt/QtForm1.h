#pragma once
// The main window on Qt 6: the components with their geometry, captions, colours and tab
// order, showing what the logic (TForm1) says through FormView and reporting the user's
// actions to it.
#include <QWidget>
#include <memory>
#include <vector>

#include "text/Catalogue.h"
#include "text/Language.h"
#include "ui/FormView.h"
#include "ui/TForm1.h"
#include "ui/qt/FileChooser.h"
#include "ui/qt/PortSelector.h"
#include "ui/qt/QtDispatcher.h"

class QEventLoop;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace ctflash {

class DialogFileChooser;
class Gauge;

class QtForm1 : public QWidget, public FormView {
    Q_OBJECT
public:
    // Builds every component, then runs FormCreate (which may show the error box before
    // the window is shown). Its words are those of `texts`, the system's language unless
    // named. `lister` replaces the system's port listing (tests). `journal`: the journal
    // file every unit is recorded in, if any (Logic().JournalRefused() when it did not open).
    explicit QtForm1(QWidget* parent = nullptr, PortLister lister = {},
                     const Catalogue& texts = Catalogue::For(SystemLanguage()),
                     std::string journal = {});
    ~QtForm1() override;

    TForm1& Logic() { return *logic_; }

    // Replaces the file dialogs (tests); nullptr puts the dialogs back.
    void SetFileChooser(FileChooser* chooser);

    // Components, named as on the form.
    QPlainTextEdit* Logger = nullptr;
    QGroupBox* CommBox = nullptr;
    PortSelector* ComBox = nullptr;
    QLabel* PCon = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    Gauge* Gauge1 = nullptr;
    QTimer* Timer1 = nullptr;

    // FormView
    void SetControlsEnabled(bool enabled) override;
    void SetPortList(const std::vector<PortEntry>& ports) override;
    std::string PortText() const override;
    void SetPortText(const std::string& text) override;
    void ShowPortStatus(PortStatus status, const std::string& tooltip) override;
    void AppendLog(const std::string& line) override;
    void ShowGauge(const GaugeState& gauge) override;
    std::optional<std::string> ChooseUploadFile(const std::string& last) override;
    std::optional<std::string> ChooseCaptureFile(const std::string& last) override;
    bool AskYesNo(const std::string& question) override;
    void ShowError(const std::string& message) override;
    void ArmFlashTimer(int ms) override;
    void DisarmFlashTimer() override;
    void Beep() override;
    void WaitForJob(const std::function<bool()>& running) override;
    void JobEnded() override;
    void CloseWindow() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Enter presses a focused button, as Space does.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildComponents(const Catalogue& texts);
    void ConnectEvents();

    QtDispatcher dispatcher_;
    std::unique_ptr<DialogFileChooser> dialogs_;
    FileChooser* chooser_ = nullptr;
    std::vector<QEventLoop*> waits_;  // nested waits for a job, innermost last
    bool chosenNow_ = false;          // the selector reported a choice in this event
    std::unique_ptr<TForm1> logic_;
};

}  // namespace ctflash
