#include "ui/jobs/JobContext.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace ctflash {

namespace {

// One hand-over in flight: the UI thread fills it in, the worker sleeps until it is done.
struct Pending {
    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;
    std::exception_ptr raised;
};

}  // namespace

JobContext::JobContext(Dispatcher& ui) : ui_(ui), uiThread_(std::this_thread::get_id()) {}

void JobContext::Synchronize(const std::function<void()>& step) {
    if (std::this_thread::get_id() == uiThread_) {
        step();
        return;
    }
    auto pending = std::make_shared<Pending>();
    ui_.Post([pending, &step] {
        try {
            step();
        } catch (...) {
            pending->raised = std::current_exception();
        }
        std::lock_guard lock(pending->mutex);
        pending->done = true;
        pending->doneChanged.notify_one();
    });
    std::unique_lock lock(pending->mutex);
    pending->doneChanged.wait(lock, [&] { return pending->done; });
    if (pending->raised) std::rethrow_exception(pending->raised);
}

}  // namespace ctflash
