#include "ui/jobs/Job.h"

namespace ctflash {

Job::Job(QThread::Priority priority, QObject* parent) : QObject(parent), priority_(priority) {}

Job::~Job() { ReleaseWorker(); }

void Job::Start() {
    if (running_) return;
    ReleaseWorker();  // a previous worker past its finish callback may still be ending
    running_ = true;
    context_ = std::make_unique<JobContext>();
    worker_.reset(QThread::create([this] { RunWorker(); }));
    // Free the worker and its context once the thread is over, unless a newer run has
    // already replaced them. Runs are told apart by number: a new thread object may sit at
    // the address of the old one, and waiting here for a live worker would deadlock it.
    const std::uint64_t run = ++runNumber_;
    connect(worker_.get(), &QThread::finished, this, [this, run] {
        if (run == runNumber_) ReleaseWorker();
    }, Qt::QueuedConnection);
    if (onStart_) onStart_(*this, *context_);
    worker_->start(priority_);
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
    try {
        if (onTerminate_) onTerminate_(*this, *context_);
    } catch (...) {
        emit Ended();  // whoever waits for the job must still be let go
        throw;
    }
    emit Ended();
}

void Job::ReleaseWorker() {
    if (worker_) worker_->wait();
    worker_.reset();
    context_.reset();
}

}  // namespace ctflash
