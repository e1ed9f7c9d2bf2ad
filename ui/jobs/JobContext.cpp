#include "ui/jobs/JobContext.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace ctflash {

namespace {

// One hand-over in flight: the UI thread fills it in, the worker sleeps until it is done.
struct Pending {
    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;
    std::exception_ptr raised;

    void Finish(std::exception_ptr error) {
        std::lock_guard lock(mutex);
        if (done) return;
        raised = std::move(error);
        done = true;
        doneChanged.notify_one();
    }
};

// Travels with the posted task: if the UI thread destroys the task without running it (its
// window went away), the waiting worker is let go with an error instead of waiting forever.
struct DroppedGuard {
    explicit DroppedGuard(std::shared_ptr<Pending> p) : pending(std::move(p)) {}
    DroppedGuard(const DroppedGuard&) = delete;
    DroppedGuard& operator=(const DroppedGuard&) = delete;
    ~DroppedGuard() {
        if (ran) return;
        pending->Finish(std::make_exception_ptr(
            std::runtime_error("the UI thread dropped a hand-over without running it")));
    }
    std::shared_ptr<Pending> pending;
    bool ran = false;  // set on the UI thread; the last owner's release orders it before us
};

}  // namespace

JobContext::JobContext(Dispatcher& ui) : ui_(ui), uiThread_(std::this_thread::get_id()) {}

void JobContext::Synchronize(const std::function<void()>& step) {
    if (std::this_thread::get_id() == uiThread_) {
        step();
        return;
    }
    auto pending = std::make_shared<Pending>();
    auto guard = std::make_shared<DroppedGuard>(pending);
    // A Post that throws (no UI thread to run it) fails the hand-over here.
    ui_.Post([guard, &step] {
        std::exception_ptr raised;
        try {
            step();
        } catch (...) {
            raised = std::current_exception();
        }
        guard->ran = true;
        guard->pending->Finish(raised);
    });
    guard.reset();
    std::unique_lock lock(pending->mutex);
    pending->doneChanged.wait(lock, [&] { return pending->done; });
    if (pending->raised) std::rethrow_exception(pending->raised);
}

}  // namespace ctflash
