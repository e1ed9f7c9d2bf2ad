#include "cli/ConsoleSetup.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace ctflash {

// The console's code page and modes belong to the console, not to us: they outlive the
// program, so they are put back when it ends.
struct ConsoleSetup::Saved {
    UINT outputCodePage = 0;  // 0: no console
    HANDLE error = nullptr;
    DWORD errorMode = 0;
};

ConsoleSetup::ConsoleSetup() : saved_(std::make_unique<Saved>()) {
    // Binary: the C runtime would turn every LF into CR LF, and a script comparing the log
    // with the Linux one would see other bytes.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // A console shows the UTF-8 log lines (Russian included) as text, and the progress bar's
    // redraw sequences as movements rather than characters.
    saved_->outputCodePage = ::GetConsoleOutputCP();
    if (saved_->outputCodePage != 0) ::SetConsoleOutputCP(CP_UTF8);
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (err != INVALID_HANDLE_VALUE && ::GetConsoleMode(err, &mode)) {
        saved_->error = err;
        saved_->errorMode = mode;
        // A console before Windows 10 refuses the flag and keeps its mode: StderrIsTerminal
        // then tells the bar and the board to write plain lines.
        ::SetConsoleMode(err, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
}

ConsoleSetup::~ConsoleSetup() {
    std::fflush(stdout);
    std::fflush(stderr);
    if (saved_->outputCodePage != 0) ::SetConsoleOutputCP(saved_->outputCodePage);
    if (saved_->error) ::SetConsoleMode(saved_->error, saved_->errorMode);
}

}  // namespace ctflash
