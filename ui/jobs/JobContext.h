#pragma once
// The worker object of a running job. A body makes every change to the window through
// Synchronize, which runs the step on the UI thread while the worker waits.
#include <functional>
#include <thread>

#include "ui/jobs/Dispatcher.h"

namespace ctflash {

class JobContext {
public:
    // Made on the UI thread; that thread is where handed-over steps run.
    explicit JobContext(Dispatcher& ui);

    // Runs `step` on the UI thread and returns once it has run; no time limit. Steps of one
    // worker run in the order they were handed over. Called on the UI thread itself, it
    // runs the step at once. An exception the step raises is caught on the UI thread and
    // raised again here, in the caller.
    void Synchronize(const std::function<void()>& step);

private:
    Dispatcher& ui_;
    std::thread::id uiThread_;
};

}  // namespace ctflash
