#include "cli/AbortSignals.h"

#include <signal.h>

#include "protocol/JobState.h"

namespace ctflash {

namespace {
static_assert(decltype(AbortFlag)::is_always_lock_free, "the signal handler needs a lock-free flag");

void OnAbortSignal(int) { AbortFlag.store(true); }
}  // namespace

void InstallAbortSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnAbortSignal;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: the port layer resumes interrupted waits with the time they have left.
    // Every signal is Abort, a repeated one too: the exchange decides when it looks at the flag.
    sa.sa_flags = 0;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace ctflash
