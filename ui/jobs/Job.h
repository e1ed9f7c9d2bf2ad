#pragma once
// A background job in three phases: a start callback on the UI thread, a body on a worker
// thread of its own, and a finish callback on the UI thread after the body, however it
// ended. At most one worker at a time. UI thread only, except the body.
#include <QObject>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "ui/jobs/JobContext.h"

namespace ctflash {

class Job : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(Job&, JobContext&)>;

    explicit Job(QThread::Priority priority, QObject* parent = nullptr);
    // Waits for a worker that is still winding down after its finish callback.
    ~Job() override;

    void SetOnStart(Callback cb) { onStart_ = std::move(cb); }
    void SetOnExecute(Callback cb) { onExecute_ = std::move(cb); }
    void SetOnTerminate(Callback cb) { onTerminate_ = std::move(cb); }

    // Does nothing at all while the job runs. Otherwise makes the worker held back, runs
    // the start callback here, then lets the worker run with the job's priority and
    // returns at once.
    void Start();

    // True from Start until the end notification reaches the UI thread; it turns false
    // just before the finish callback.
    bool IsRunning() const { return running_; }

    QThread::Priority Priority() const { return priority_; }

signals:
    // After the finish callback has returned, on the UI thread.
    void Ended();

private:
    void RunWorker();
    void EndOnUiThread();
    void ReleaseWorker();

    QThread::Priority priority_;
    Callback onStart_, onExecute_, onTerminate_;
    std::atomic<bool> running_{false};
    std::uint64_t runNumber_ = 0;
    std::unique_ptr<QThread> worker_;
    std::unique_ptr<JobContext> context_;
};

}  // namespace ctflash
