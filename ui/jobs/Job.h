#pragma once
// A background job in three phases: a start callback on the UI thread, a body on a worker
// thread of its own, and a finish callback on the UI thread after the body, however it
// ended. At most one worker at a time. UI thread only, except the body.
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "ui/jobs/Dispatcher.h"
#include "ui/jobs/JobContext.h"
#include "ui/jobs/JobPriority.h"

namespace ctflash {

class Job {
public:
    using Callback = std::function<void(Job&, JobContext&)>;

    // `ui` runs the hand-overs and the end notification; it must outlive the job.
    Job(Dispatcher& ui, JobPriority priority);
    // Joins a worker that is past its finish callback. The owner ends a running job first:
    // its worker needs the UI thread to get there.
    ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    void SetOnStart(Callback cb) { onStart_ = std::move(cb); }
    void SetOnExecute(Callback cb) { onExecute_ = std::move(cb); }
    void SetOnTerminate(Callback cb) { onTerminate_ = std::move(cb); }
    // After the finish callback has returned (or thrown), on the UI thread.
    void SetOnEnded(std::function<void()> cb) { onEnded_ = std::move(cb); }

    // Does nothing at all while the job runs (or is still inside its finish callback).
    // Otherwise makes the worker held back with the job's priority, runs the start callback
    // here, then lets the worker run and returns at once.
    void Start();

    // True from Start until the end notification reaches the UI thread; it turns false
    // just before the finish callback.
    bool IsRunning() const { return running_; }

    JobPriority Priority() const { return priority_; }

private:
    void RunWorker();
    void EndOnUiThread();
    void JoinWorker();

    Dispatcher& ui_;
    JobPriority priority_;
    Callback onStart_, onExecute_, onTerminate_;
    std::function<void()> onEnded_;
    std::atomic<bool> running_{false};
    bool ending_ = false;  // inside the finish callback: the worker waits for it to return
    std::thread worker_;
    std::unique_ptr<JobContext> context_;
};

}  // namespace ctflash
