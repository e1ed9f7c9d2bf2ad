// The window's entry on Windows. Besides --version and --lang the command line is ignored;
// the window closes the port when it ends.
#include <windows.h>
// after windows.h, which it builds on
#include <shellapi.h>

#include <string>
#include <vector>

#include "ProjectVersion.h"
#include "text/Catalogue.h"
#include "text/Language.h"
#include "ui/win32/WideText.h"
#include "ui/win32/Win32Form1.h"

namespace {

std::vector<std::string> Arguments() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    std::vector<std::string> args;
    for (int i = 1; argv && i < argc; ++i) {
        std::string a;
        for (const wchar_t* p = argv[i]; *p; ++p) a.push_back(*p < 0x80 ? static_cast<char>(*p) : '?');
        args.push_back(a);
    }
    ::LocalFree(argv);
    return args;
}

// --lang CODE (or --lang=CODE): the language named instead of the user's; empty, with the
// name in `unknown`, when the name has no texts.
std::string ChosenLanguage(const std::vector<std::string>& args, std::string& unknown) {
    std::string language = ctflash::SystemLanguage();
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string named;
        if (args[i] == "--lang" && i + 1 < args.size())
            named = args[++i];
        else if (args[i].rfind("--lang=", 0) == 0)
            named = args[i].substr(7);
        else
            continue;
        const auto known = ctflash::LanguageNamed(named);
        if (!known) {
            unknown = named;
            return {};
        }
        language = *known;
    }
    return language;
}

bool WriteAll(HANDLE out, const std::string& text) {
    DWORD written = 0;
    return ::WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

// A console, when the process has one or can take its parent's: a line of its own there.
bool WriteToConsole(const std::string& line) {
    const bool attached = ::AttachConsole(ATTACH_PARENT_PROCESS);
    if (!attached && ::GetLastError() != ERROR_ACCESS_DENIED) return false;  // denied: has one
    HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                   nullptr);
    // The prompt did not wait for a window program and is back already: a new line first.
    const bool written =
        console != INVALID_HANDLE_VALUE && WriteAll(console, "\r\n" + line + "\r\n");
    if (console != INVALID_HANDLE_VALUE) ::CloseHandle(console);
    if (attached) ::FreeConsole();
    return written;
}

// A program of the window subsystem has no console of its own. The version goes where the
// caller can read it: into standard output when that was redirected to a file or a pipe
// (a script's `ctflash --version > v.txt`), else into the console of the command prompt that
// started it, else into a message box.
void ShowVersion() {
    const std::string line = std::string("ctflash ") + ctflash::ProjectVersion;
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (out && out != INVALID_HANDLE_VALUE) {
        const DWORD type = ::GetFileType(out);
        if ((type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE) && WriteAll(out, line + "\n"))
            return;
    }
    if (WriteToConsole(line)) return;
    ::MessageBoxA(nullptr, line.c_str(), "ctflash", MB_OK | MB_ICONINFORMATION);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int show) {
    const std::vector<std::string> args = Arguments();
    if (args.size() == 1 && args[0] == "--version") {
        ShowVersion();
        return 0;
    }
    std::string unknown;
    const std::string language = ChosenLanguage(args, unknown);
    if (language.empty()) {
        const std::string says = ctflash::Catalogue::For(ctflash::SystemLanguage())(
            {ctflash::TextId::UsageUnknownLanguage, {unknown, ctflash::KnownLanguages()}});
        ::MessageBoxW(nullptr, ctflash::Widen(says).c_str(), L"ctflash", MB_OK | MB_ICONSTOP);
        return 2;
    }
    ctflash::Win32Form1 form(ctflash::Catalogue::For(language));  // may show the error box first
    ::ShowWindow(form.Handle(), show);
    ::UpdateWindow(form.Handle());
    ::SetFocus(form.ComBox);  // the first control in tab order
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!form.PreTranslate(message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    return static_cast<int>(message.wParam);
}
