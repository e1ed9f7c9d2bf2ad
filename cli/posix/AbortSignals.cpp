#include "cli/AbortSignals.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

namespace ctflash {

struct AbortSignals::Impl {
    AbortForwarder& forwarder;
    sigset_t set{};
    std::atomic<bool> stopping{false};
    std::thread taker;

    explicit Impl(AbortForwarder& f) : forwarder(f) {
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        // Blocked here, so in every thread started from now on: only the taker gets them.
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        taker = std::thread([this] { Take(); });
    }

    // Every signal is Abort, a repeated one too: the exchanges decide when they look.
    void Take() {
        for (;;) {
            int sig = 0;
            if (sigwait(&set, &sig) != 0) continue;
            if (stopping) return;
            forwarder.AbortAll();
        }
    }

    ~Impl() {
        stopping = true;
        pthread_kill(taker.native_handle(), SIGTERM);
        taker.join();
        // The signals stay blocked: one that comes while the program ends is dropped with it
        // rather than ending it with another status than the run's.
    }
};

AbortSignals::AbortSignals(AbortForwarder& forwarder) : impl_(std::make_unique<Impl>(forwarder)) {}

AbortSignals::~AbortSignals() = default;

}  // namespace ctflash
