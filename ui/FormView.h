#pragma once
// The window as the logic (TForm1) sees it: what changes, never how. Each face (Qt, Win32)
// implements this on its own toolkit; every call comes on the UI thread.
//
// What a face must implement:
// - the controls: Read / Write / port selector enabled together, the selector's list and
//   text, the log, the gauge (draw the GaugeState it is given), the status panel's colour
//   and tooltip;
// - the modal boxes: open and save file dialogs (the "CT update files" filter first,
//   opening with the name given), a Yes/No question with No as the default, the error box;
// - a single-shot flash timer (arm / disarm), the beep;
// - WaitForJob: keep the window live (painting, Abort, posted hand-overs) until `running()`
//   is false, sleeping in a nested event loop, never spinning; JobEnded wakes it to look
//   again; CloseWindow closes the window as the user's close would once no job runs.
// What a face must report to its TForm1: a click on Read / Write / Abort (Button1Click ..
// Button3Click), the flash timer firing (Timer1Timer), the user choosing a selector entry
// or finishing an edit of its text (ComBoxChange), the selector's list about to open
// (ComBoxDropDown), a close request (CloseQuery decides), and FormDestroy before the face
// goes. It calls FormCreate once its controls exist.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/GaugeState.h"

namespace ctflash {

// The status panel: button face before any open attempt, green after an open, red after a
// failed one or when the open port went away.
enum class PortStatus { Unknown, Open, Failed };

// One entry of the selector's list: the name to show and open, and a description for the
// drop-down where one is known.
struct PortEntry {
    std::string name;
    std::string description;
};

class FormView {
public:
    virtual ~FormView() = default;

    // Read, Write and the port selector, in that order; Abort is never disabled.
    virtual void SetControlsEnabled(bool enabled) = 0;

    // Replaces the selector's drop-down list; its text stays as it is.
    virtual void SetPortList(const std::vector<PortEntry>& ports) = 0;
    virtual std::string PortText() const = 0;
    // Not a change by the user: it does not come back as ComBoxChange.
    virtual void SetPortText(const std::string& text) = 0;
    virtual void ShowPortStatus(PortStatus status, const std::string& tooltip) = 0;

    // The text becomes the last line of the log.
    virtual void AppendLog(const std::string& line) = 0;
    virtual void ShowGauge(const GaugeState& gauge) = 0;

    // Modal file dialogs, opening with `last`; nullopt when cancelled.
    virtual std::optional<std::string> ChooseUploadFile(const std::string& last) = 0;
    virtual std::optional<std::string> ChooseCaptureFile(const std::string& last) = 0;
    // Modal question with Yes and No, No the default; true for Yes.
    virtual bool AskYesNo(const std::string& question) = 0;
    // The application's error box (ErrorBoxText.h says what it shows).
    virtual void ShowError(const std::string& message) = 0;

    // Single shot after `ms`; when it fires the face calls TForm1::Timer1Timer.
    virtual void ArmFlashTimer(int ms) = 0;
    virtual void DisarmFlashTimer() = 0;
    virtual void Beep() = 0;

    virtual void WaitForJob(const std::function<bool()>& running) = 0;
    virtual void JobEnded() = 0;
    virtual void CloseWindow() = 0;
};

}  // namespace ctflash
