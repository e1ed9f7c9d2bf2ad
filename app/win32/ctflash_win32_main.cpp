// The window's entry on Windows: --version, --lang, --journal and --station [FILE.toml] (read
// by ui/WindowCommandLine.h, as on Linux); the rest of the command line is ignored. The window
// closes the port when it ends; the station window stops its station.
#include <windows.h>
// after windows.h, which it builds on
#include <shellapi.h>

#include <string>
#include <vector>

#include "ProjectVersion.h"
#include "run/RunSink.h"
#include "run/StationFile.h"
#include "text/Catalogue.h"
#include "ui/WindowCommandLine.h"
#include "ui/win32/WideText.h"
#include "ui/win32/Win32Boxes.h"
#include "ui/win32/Win32Form1.h"
#include "ui/win32/Win32StationForm.h"

namespace {

// The window's messages until it quits, each first offered to its keyboard handling; the
// program's exit status is the quit's.
template <class Window>
int MessageLoop(Window& form) {
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!form.PreTranslate(message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    return static_cast<int>(message.wParam);
}

// The arguments as the C runtime's file functions take a path: --journal's FILE may be any
// name the user's files have.
std::vector<std::string> Arguments() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    std::vector<std::string> args;
    for (int i = 1; argv && i < argc; ++i) args.push_back(ctflash::PathForRuntime(argv[i]));
    ::LocalFree(argv);
    return args;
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

// The station window, on `line`'s station file (none: an empty set-up). A file that cannot be
// read shows its error box, and no window: exit 2, as the console's station does.
int RunStation(const ctflash::WindowCommandLine& line, const std::vector<std::string>& args,
               int show) {
    const ctflash::Catalogue* texts = &ctflash::Catalogue::For(line.language);
    ctflash::run::StationFile file;
    if (!line.stationFile.empty()) {
        try {
            file = ctflash::run::ReadStationFile(line.stationFile);
        } catch (const ctflash::run::StationFileError& e) {
            ctflash::ErrorBox(nullptr, (*texts)(e.message()));
            return ctflash::run::ExitUsage;
        }
        // The file's language, unless the command line names one.
        bool languageNamed = false;
        for (const std::string& arg : args) languageNamed |= arg.rfind("--lang", 0) == 0;
        if (file.lang && !languageNamed) texts = &ctflash::Catalogue::For(*file.lang);
    }
    // --journal over the file's.
    if (!line.journal.empty()) file.journal = line.journal;
    const bool anyFile = !line.stationFile.empty() || file.journal;
    ctflash::Win32StationForm form(*texts, anyFile ? &file : nullptr);
    ::ShowWindow(form.Handle(), show);
    ::UpdateWindow(form.Handle());
    form.FocusFirst();
    return MessageLoop(form);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int show) {
    const std::vector<std::string> args = Arguments();
    const ctflash::WindowCommandLine line = ctflash::ParseWindowCommandLine(args);
    if (line.version) {
        ShowVersion();
        return 0;
    }
    const ctflash::Catalogue& texts = ctflash::Catalogue::For(line.language);
    if (!line.problem.empty()) {
        ::MessageBoxW(nullptr, ctflash::Widen(texts(line.problem)).c_str(), L"ctflash",
                      MB_OK | MB_ICONSTOP);
        return ctflash::run::ExitUsage;
    }
    if (line.station) return RunStation(line, args, show);
    ctflash::Win32Form1 form(texts, line.journal);  // may show the error box first
    // A journal that does not open has been shown in the error box: nothing may run
    // unrecorded, so the window is never shown.
    if (form.Logic().JournalRefused()) return ctflash::run::ExitJournalFailed;
    ::ShowWindow(form.Handle(), show);
    ::UpdateWindow(form.Handle());
    ::SetFocus(form.ComBox);  // the first control in tab order
    return MessageLoop(form);
}
