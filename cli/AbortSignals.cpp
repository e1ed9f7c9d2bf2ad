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
    sa.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace ctflash
