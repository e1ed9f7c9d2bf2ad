/*
 * Queries the terminal on stderr through isatty and the window-size ioctl.
 */
#include "cli/Terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace ctflash {

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

int TerminalColumns() {
    winsize ws{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) != 0) return 0;
    // A terminal that has no size set reports 0 here, which also reads as unknown.
    return ws.ws_col;
}

}  // namespace ctflash
