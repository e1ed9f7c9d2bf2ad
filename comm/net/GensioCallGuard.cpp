/*
 * Keeps two signals blocked in the calling thread while a guard object lives, then takes back a
 * SIGPIPE raised meanwhile and restores the old mask. The wake-up signal's handler, which is
 * process-wide, is set separately. Guards may nest: an inner one finds SIGPIPE blocked already and
 * leaves it to the outer.
 */
#include "comm/net/GensioCallGuard.h"

#include <pthread.h>

#include <ctime>

namespace ctflash::net {

namespace {

void NothingToDo(int) {}

}  // namespace

GensioCallGuard::GensioCallGuard() {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    sigaddset(&block, GensioWakeSignal);
    if (pthread_sigmask(SIG_BLOCK, &block, &old_) == 0)
        pipeBlockedHere_ = !sigismember(&old_, SIGPIPE);
}

GensioCallGuard::~GensioCallGuard() {
    // If the thread had SIGPIPE blocked before the guard, a pending one may be the caller's own,
    // so it stays pending.
    if (pipeBlockedHere_) {
        sigset_t pending;
        // Take the SIGPIPE our writes raised, so that unblocking does not deliver it.
        if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            // A zero time-out only polls, so the loop ends as soon as none is pending.
            const timespec now{0, 0};
            while (sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {
            }
        }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

void GensioCallGuard::PrepareWakeSignal() {
    struct sigaction current {};
    if (sigaction(GensioWakeSignal, nullptr, &current) != 0) return;
    // SA_SIGINFO tells which of the two handler fields is in force.
    const bool own = (current.sa_flags & SA_SIGINFO) ? current.sa_sigaction != nullptr
                                                     : (current.sa_handler != SIG_DFL &&
                                                        current.sa_handler != SIG_IGN);
    if (own) return;
    struct sigaction wake {};
    wake.sa_handler = &NothingToDo;
    sigemptyset(&wake.sa_mask);
    // A thread outside gensio that the signal reaches resumes what it was doing.
    wake.sa_flags = SA_RESTART;
    sigaction(GensioWakeSignal, &wake, nullptr);
}

}  // namespace ctflash::net
