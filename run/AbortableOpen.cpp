#include "run/AbortableOpen.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ctflash {

namespace {

// What the opening thread and its caller share; the thread holds it for as long as it runs,
// so a caller that gave up may be gone.
struct Opening {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool abandoned = false;
    bool opened = false;
    std::unique_ptr<Port> port = std::make_unique<Port>();
};

// Well below the half second in which Ctrl-C is promised to be seen.
constexpr std::chrono::milliseconds AbortLook{20};

}  // namespace

OpenAttempt OpenUnlessAborted(const std::string& name, std::uint32_t baud,
                              const std::atomic<bool>& abort) {
    OpenAttempt attempt;
    if (abort) {
        attempt.aborted = true;
        return attempt;
    }
    auto opening = std::make_shared<Opening>();
    std::thread([opening, name, baud] {
        const bool opened = opening->port->OpenPort(name, baud);
        std::unique_lock lock(opening->mutex);
        opening->done = true;
        opening->opened = opened;
        if (!opening->abandoned) {
            opening->ended.notify_all();
            return;
        }
        lock.unlock();
        // Nobody takes it any more: nothing of it may stay held.
        if (opened) opening->port->ClosePort();
    }).detach();

    std::unique_lock lock(opening->mutex);
    while (!opening->done) {
        if (abort) {
            opening->abandoned = true;
            attempt.aborted = true;
            return attempt;
        }
        opening->ended.wait_for(lock, AbortLook);
    }
    if (opening->opened)
        attempt.port = std::move(opening->port);
    else
        attempt.failure = opening->port->LastOpenFailure();
    return attempt;
}

}  // namespace ctflash
