#include "cli/Terminal.h"

#include <windows.h>

namespace ctflash {

namespace {

bool StderrScreen(CONSOLE_SCREEN_BUFFER_INFO& info) {
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    return err != INVALID_HANDLE_VALUE && err != nullptr && ::GetConsoleScreenBufferInfo(err, &info);
}

}  // namespace

// A console screen buffer; a file or a pipe has none.
bool StderrIsTerminal() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    return StderrScreen(info);
}

// The visible width of the window, not the buffer's (which is often far wider).
int TerminalColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!StderrScreen(info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

}  // namespace ctflash
