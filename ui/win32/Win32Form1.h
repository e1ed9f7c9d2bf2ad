#pragma once
// The main window on Win32 (wide-character API): the components with their geometry,
// captions, colours, tab order and access keys, showing what the logic (TForm1) says through
// FormView and reporting the user's actions to it.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/FormView.h"
#include "ui/TForm1.h"
#include "ui/win32/Win32Dispatcher.h"

namespace ctflash {

class Win32Form1 : public FormView {
  public:
    // Builds every component, then runs FormCreate (which may show the error box before
    // the window is shown). Show it with ShowWindow(Handle(), ...). Its words are those of
    // `texts`. `journal`: the journal file every unit is recorded in, if any
    // (Logic().JournalRefused() when it did not open).
    explicit Win32Form1(const Catalogue& texts, std::string journal = {});

    TForm1& Logic() { return *logic_; }
    ~Win32Form1() override;
    Win32Form1(const Win32Form1&) = delete;
    Win32Form1& operator=(const Win32Form1&) = delete;

    HWND Handle() const { return Form1; }
    // The message loop's filter: tab order and access keys among the components.
    bool PreTranslate(MSG& message);

    // Components, named as on the form.
    HWND Form1 = nullptr;
    HWND Logger = nullptr;
    HWND CommBox = nullptr;
    HWND ComBox = nullptr;
    HWND PCon = nullptr;
    HWND GroupBox1 = nullptr;
    HWND Button1 = nullptr;
    HWND Button2 = nullptr;
    HWND Button3 = nullptr;
    HWND Gauge1 = nullptr;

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

  private:
    static LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ComboEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR id, DWORD_PTR self);
    static LRESULT CALLBACK GroupBoxProc(HWND group, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR self);
    static LRESULT CALLBACK LoggerProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR self);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void BuildComponents();
    void OnCommand(int id, int code);
    // The list's selected entry becomes the text and is opened; unless `evenTheSame`, only
    // when it differs from the text.
    void ChooseListEntry(bool evenTheSame);
    void DrawPanel(const DRAWITEMSTRUCT& item);
    void PaintGroupColours(HDC dc);
    std::optional<std::string> FileDialog(bool save, const std::string& last);

    Win32Dispatcher dispatcher_;
    HFONT font_ = nullptr;
    HBRUSH commBrush_ = nullptr;
    HBRUSH groupBrush_ = nullptr;
    HWND tooltip_ = nullptr;
    std::wstring tooltipText_;
    COLORREF panelColour_;
    bool portEdited_ = false;
    bool quitSeen_ = false;
    int quitCode_ = 0;
    const Catalogue& texts_;
    std::unique_ptr<TForm1> logic_;
};

}  // namespace ctflash
