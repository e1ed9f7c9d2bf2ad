#include "ui/jobs/JobContext.h"

#include <QMetaObject>
#include <QThread>
#include <exception>

namespace ctflash {

JobContext::JobContext() = default;

void JobContext::Synchronize(const std::function<void()>& step) {
    if (QThread::currentThread() == thread()) {
        step();
        return;
    }
    std::exception_ptr raised;
    // A blocking queued call: posted events of one sender keep their order, and the worker
    // sleeps on a semaphore (no spinning) until the UI thread has run the step.
    QMetaObject::invokeMethod(
        this,
        [&] {
            try {
                step();
            } catch (...) {
                raised = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (raised) std::rethrow_exception(raised);
}

}  // namespace ctflash
