#include "comm/net/SigpipeGuard.h"

#include <pthread.h>

#include <ctime>

namespace ctflash::net {

SigpipeGuard::SigpipeGuard() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    if (pthread_sigmask(SIG_BLOCK, &pipe, &old_) == 0) blockedHere_ = !sigismember(&old_, SIGPIPE);
}

SigpipeGuard::~SigpipeGuard() {
    if (!blockedHere_) return;
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t pending;
    // Take the SIGPIPE our writes raised, so that unblocking does not deliver it.
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) {
        const timespec now{0, 0};
        while (sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

}  // namespace ctflash::net
