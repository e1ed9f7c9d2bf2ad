#include "cli/Terminal.h"

#include <windows.h>

namespace ctflash {

namespace {

bool StderrScreen(CONSOLE_SCREEN_BUFFER_INFO& info) {
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    return err != INVALID_HANDLE_VALUE && err != nullptr &&
           ::GetConsoleScreenBufferInfo(err, &info);
}

}  // namespace

// A console screen buffer that moves the cursor on the redraw sequences (ConsoleSetup asked
// for them); a file or a pipe has no screen, and a console that refused them (before Windows
// 10) would print them as characters: both get plain lines instead of a bar or a board.
bool StderrIsTerminal() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    DWORD mode = 0;
    return StderrScreen(info) && ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) &&
           (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// The visible width of the window, not the buffer's (which is often far wider).
int TerminalColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!StderrScreen(info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

}  // namespace ctflash
