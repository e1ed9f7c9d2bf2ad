// Win32Form1: how each FormView change is made on Win32.
#include <windows.h>
// after windows.h, which they build on
#include <commctrl.h>
#include <commdlg.h>

#include "text/Catalogue.h"
#include "ui/win32/WideText.h"
#include "ui/win32/Win32Boxes.h"
#include "ui/win32/Win32Form1.h"
#include "ui/win32/Win32Gauge.h"

namespace ctflash {

namespace {
constexpr UINT_PTR Timer1 = 1;
}  // namespace

void Win32Form1::SetControlsEnabled(bool enabled) {
    ::EnableWindow(Button1, enabled);
    ::EnableWindow(Button2, enabled);
    ::EnableWindow(ComBox, enabled);
}

void Win32Form1::SetPortList(const std::vector<PortEntry>& ports) {
    // Emptying the list must not empty the text field.
    std::wstring text(::GetWindowTextLengthW(ComBox) + 1, L'\0');
    text.resize(::GetWindowTextW(ComBox, text.data(), static_cast<int>(text.size())));
    ::SendMessageW(ComBox, CB_RESETCONTENT, 0, 0);
    for (const auto& port : ports)
        ::SendMessageW(ComBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(port.name).c_str()));
    ::SetWindowTextW(ComBox, text.c_str());
}

std::string Win32Form1::PortText() const {
    std::wstring text(::GetWindowTextLengthW(ComBox) + 1, L'\0');
    text.resize(::GetWindowTextW(ComBox, text.data(), static_cast<int>(text.size())));
    return Narrow(text);
}

void Win32Form1::SetPortText(const std::string& text) {
    ::SetWindowTextW(ComBox, Widen(text).c_str());  // sends no CBN_SELCHANGE / CBN_EDITCHANGE
    portEdited_ = false;
}

void Win32Form1::ShowPortStatus(PortStatus status, const std::string& tooltip) {
    panelColour_ = status == PortStatus::Open     ? RGB(0, 128, 0)
                   : status == PortStatus::Failed ? RGB(255, 0, 0)
                                                  : ::GetSysColor(COLOR_BTNFACE);
    ::InvalidateRect(PCon, nullptr, TRUE);
    tooltipText_ = Widen(tooltip);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = Form1;
    tool.uId = reinterpret_cast<UINT_PTR>(PCon);
    tool.lpszText = tooltipText_.data();
    ::SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void Win32Form1::AppendLog(const std::string& line) {
    // A new last line: after what the log holds, on a line of its own.
    const int length = ::GetWindowTextLengthW(Logger);
    std::wstring text = (length > 0 ? L"\r\n" : L"") + Widen(line);
    ::SendMessageW(Logger, EM_SETSEL, length, length);
    ::SendMessageW(Logger, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    ::SendMessageW(Logger, EM_SCROLLCARET, 0, 0);
}

void Win32Form1::ShowGauge(const GaugeState& gauge) { Win32Gauge::Show(Gauge1, gauge); }

std::optional<std::string> Win32Form1::FileDialog(bool save, const std::string& last) {
    wchar_t file[4096] = L"";
    const std::wstring start = PathFromRuntime(last);
    if (start.size() < std::size(file)) start.copy(file, start.size());
    // "NAME\0PATTERN\0" pairs, ended by an empty one.
    const std::wstring filter = Widen(texts_(TextId::FilterImages)) + std::wstring(L"\0*.upd\0", 7) +
                                Widen(texts_(TextId::FilterAll)) + std::wstring(L"\0*.*\0\0", 7);
    const std::wstring title = Widen(texts_(save ? TextId::DialogSaveTitle : TextId::DialogOpenTitle));
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = Form1;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrTitle = title.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file;
    dialog.nMaxFile = static_cast<DWORD>(std::size(file));
    // A typed name need not exist; an existing file is replaced without asking; the current
    // folder of the program stays where it was.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;
    if (save) dialog.lpstrDefExt = L"upd";
    const BOOL chosen = save ? ::GetSaveFileNameW(&dialog) : ::GetOpenFileNameW(&dialog);
    if (!chosen) return std::nullopt;
    return PathForRuntime(file);
}

std::optional<std::string> Win32Form1::ChooseUploadFile(const std::string& last) {
    return FileDialog(false, last);
}

std::optional<std::string> Win32Form1::ChooseCaptureFile(const std::string& last) {
    return FileDialog(true, last);
}

bool Win32Form1::AskYesNo(const std::string& question) {
    return AskYesNoBox(Form1, texts_, question);
}

void Win32Form1::ShowError(const std::string& message) {
    // At start-up the box comes before the window, so it has no owner then.
    ErrorBox(::IsWindowVisible(Form1) ? Form1 : nullptr, message);
}

void Win32Form1::ArmFlashTimer(int ms) {
    ::SetTimer(Form1, Timer1, static_cast<UINT>(ms), nullptr);
}

void Win32Form1::DisarmFlashTimer() { ::KillTimer(Form1, Timer1); }

void Win32Form1::Beep() { ::MessageBeep(0); }

void Win32Form1::WaitForJob(const std::function<bool()>& running) {
    // Sleeps in GetMessage until a message comes (a hand-over, a click, a repaint, or the
    // job's end from JobEnded), so the window stays live without spinning a core.
    MSG message;
    while (running()) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == -1) break;
        if (got == 0) {
            // A quit request: the job still needs the UI thread for its hand-overs. Keep
            // serving it, and pass the request on once the wait is over.
            quitSeen_ = true;
            quitCode_ = static_cast<int>(message.wParam);
            continue;
        }
        if (!PreTranslate(message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    if (quitSeen_) {
        quitSeen_ = false;
        ::PostQuitMessage(quitCode_);
    }
}

void Win32Form1::JobEnded() {
    // Wakes every wait so it looks at its job again.
    ::PostMessageW(Form1, WM_NULL, 0, 0);
}

void Win32Form1::CloseWindow() { ::PostMessageW(Form1, WM_CLOSE, 0, 0); }

}  // namespace ctflash
