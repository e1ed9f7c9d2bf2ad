#pragma once
// What a thread needs around every call into gensio.
//  - gensio runs one event loop for the whole process, serviced by every thread that waits in
//    it; a thread waiting for its own connection is woken (by the loop's wake-up signal) when
//    another thread handled that connection's events. The signal must be blocked while the
//    thread is in gensio, outside the loop's own waits, and have a handler, or it would end the
//    process: both are seen to here.
//  - gensio writes to its socket with plain writes, and a server that has closed the connection
//    makes such a write raise SIGPIPE, whose default also ends the process. It is blocked while
//    the thread is in gensio, and one that came meanwhile is taken before the old mask returns:
//    the write then simply fails, which the caller sees as a connection that is gone.
// Only the calling thread's mask changes, and only for the guard's life; no handler of the
// program's own is replaced.
#include <signal.h>

namespace ctflash::net {

// The signal gensio's event loop wakes its waiting threads with.
inline constexpr int GensioWakeSignal = SIGUSR1;

class GensioCallGuard {
public:
    GensioCallGuard();
    ~GensioCallGuard();
    GensioCallGuard(const GensioCallGuard&) = delete;
    GensioCallGuard& operator=(const GensioCallGuard&) = delete;

    // Gives the wake-up signal a handler that does nothing, unless the program has one of its
    // own; idempotent. Called before the event loop is first made.
    static void PrepareWakeSignal();

private:
    sigset_t old_;
    bool pipeBlockedHere_ = false;  // false when the thread had SIGPIPE blocked already
};

}  // namespace ctflash::net
