#include "cli/ConsoleSetup.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace ctflash {

namespace {

// The console's code page and modes belong to the console, not to us: they outlive the
// program, so they are put back when it ends.
UINT consoleOutputCodePage = 0;
HANDLE consoleError = nullptr;
DWORD consoleErrorMode = 0;

void RestoreConsole() {
    if (consoleOutputCodePage != 0) ::SetConsoleOutputCP(consoleOutputCodePage);
    if (consoleError) ::SetConsoleMode(consoleError, consoleErrorMode);
}

}  // namespace

void PrepareConsole() {
    // Binary: the C runtime would turn every LF into CR LF, and a script comparing the log
    // with the Linux one would see other bytes.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // A console shows the UTF-8 log lines (Russian included) as text, and the progress bar's
    // redraw sequences as movements rather than characters.
    consoleOutputCodePage = ::GetConsoleOutputCP();  // 0: no console
    if (consoleOutputCodePage != 0) ::SetConsoleOutputCP(CP_UTF8);
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (err != INVALID_HANDLE_VALUE && ::GetConsoleMode(err, &mode)) {
        consoleError = err;
        consoleErrorMode = mode;
        ::SetConsoleMode(err, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
    std::atexit(RestoreConsole);
}

}  // namespace ctflash
