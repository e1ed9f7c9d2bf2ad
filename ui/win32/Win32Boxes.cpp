#include "ui/win32/Win32Boxes.h"

#include "ui/ErrorBoxText.h"
#include "ui/win32/WideText.h"

namespace ctflash {

namespace {

// The question's buttons say the window's own Yes and No, with their access keys, and not the
// system's: an English window on a Russian Windows asks in English throughout, and the other
// way round. A message box has no way to name them, so a hook on this thread renames them as
// the box is first activated.
thread_local const Catalogue* answerTexts = nullptr;

LRESULT CALLBACK NameAnswers(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && answerTexts) {
        const auto box = reinterpret_cast<HWND>(wParam);
        ::SetDlgItemTextW(box, IDYES, Widen((*answerTexts)(TextId::AnswerYes)).c_str());
        ::SetDlgItemTextW(box, IDNO, Widen((*answerTexts)(TextId::AnswerNo)).c_str());
        answerTexts = nullptr;  // the box's own activation only
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

std::string ProgramTitle() {
    wchar_t path[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return ApplicationTitle(Narrow(std::wstring(path, n)));
}

bool AskYesNoBox(HWND owner, const Catalogue& texts, const std::string& question) {
    answerTexts = &texts;
    HHOOK hook = ::SetWindowsHookExW(WH_CBT, NameAnswers, nullptr, ::GetCurrentThreadId());
    const int answer = ::MessageBoxW(owner, Widen(question).c_str(), Widen(ProgramTitle()).c_str(),
                                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    if (hook) ::UnhookWindowsHookEx(hook);
    answerTexts = nullptr;
    return answer == IDYES;
}

void ErrorBox(HWND owner, const std::string& message) {
    ::MessageBoxW(owner, Widen(ErrorBoxText(message)).c_str(), Widen(ProgramTitle()).c_str(),
                  MB_OK | MB_ICONSTOP);
}

}  // namespace ctflash
