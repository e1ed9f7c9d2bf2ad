#pragma once
// Keeps SIGPIPE away from the calling thread while it is in gensio. gensio writes to its
// socket with plain writes, and a server that has closed the connection makes such a write
// raise SIGPIPE, whose default ends the whole process. The signal is blocked in this thread
// for the guard's life, and one that came meanwhile is taken before the old mask returns:
// the write then simply fails, which the caller sees as a connection that is gone. Nothing
// process-wide is changed.
#include <signal.h>

namespace ctflash::net {

class SigpipeGuard {
public:
    SigpipeGuard();
    ~SigpipeGuard();
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    sigset_t old_;
    bool blockedHere_ = false;  // false when the thread had SIGPIPE blocked already
};

}  // namespace ctflash::net
