#include "cli/AbortSignals.h"

#include <windows.h>

#include <atomic>

namespace ctflash {

namespace {

// The system calls the handler on a thread of its own, with nothing of ours at hand: this is
// the one thing it can reach, and it only forwards.
std::atomic<AbortForwarder*> consoleAbort{nullptr};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            if (AbortForwarder* forwarder = consoleAbort.load()) forwarder->AbortAll();
            return TRUE;  // handled: the program goes on and the exchanges end themselves
        default:
            return FALSE;
    }
}

}  // namespace

struct AbortSignals::Impl {};

AbortSignals::AbortSignals(AbortForwarder& forwarder) : impl_(std::make_unique<Impl>()) {
    consoleAbort = &forwarder;
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

AbortSignals::~AbortSignals() {
    ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    consoleAbort = nullptr;
}

}  // namespace ctflash
