#include "cli/AbortSignals.h"

#include <windows.h>

#include "protocol/JobState.h"

namespace ctflash {

namespace {

// Runs on a thread of its own that the system starts for the event; it only sets the flag.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            AbortFlag.store(true);
            return TRUE;  // handled: the program goes on and the exchange ends itself
        default:
            return FALSE;
    }
}

}  // namespace

void InstallAbortSignals() { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

}  // namespace ctflash
