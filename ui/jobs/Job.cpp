#include "ui/jobs/Job.h"

#include <future>

#include "ui/jobs/ThreadPriority.h"

namespace ctflash {

Job::Job(Dispatcher& ui, JobPriority priority) : ui_(ui), priority_(priority) {}

Job::~Job() { JoinWorker(); }

void Job::Start() {
    // A worker blocked in its end notification would never be joined from inside it.
    if (running_ || ending_) return;
    JoinWorker();  // the previous worker is past its finish callback; it ends at once
    running_ = true;
    context_ = std::make_unique<JobContext>(ui_);
    std::promise<void> letGo;
    worker_ = std::thread([this, go = letGo.get_future()] {
        ApplyThreadPriority(priority_);
        go.wait();
        RunWorker();
    });
    struct LetGoAtExit {
        std::promise<void>& p;
        ~LetGoAtExit() { p.set_value(); }
    } letGoAtExit{letGo};  // even if the start callback throws, the job must still end
    if (onStart_) onStart_(*this, *context_);
}

void Job::RunWorker() {
    try {
        if (onExecute_) onExecute_(*this, *context_);
    } catch (...) {
        // An error that leaves the body ends the job without a message.
    }
    try {
        context_->Synchronize([this] { EndOnUiThread(); });
    } catch (...) {
        // A finish callback that throws has nobody to report to either.
    }
}

void Job::EndOnUiThread() {
    running_ = false;
    ending_ = true;
    struct Ended {
        Job& job;
        ~Ended() {
            job.ending_ = false;
            if (job.onEnded_) job.onEnded_();  // whoever waits must be let go in every case
        }
    } ended{*this};
    if (onTerminate_) onTerminate_(*this, *context_);
}

void Job::JoinWorker() {
    if (worker_.joinable()) worker_.join();
    context_.reset();
}

}  // namespace ctflash
