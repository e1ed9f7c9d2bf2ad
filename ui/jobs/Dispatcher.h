#pragma once
// The one thing a face must give the job mechanism: a way to run a function on its UI
// thread.
//
// A face implements Post so that `task` runs later on the UI thread, from the UI thread's
// event or message loop (the main loop and any nested wait alike), after every task posted
// before it, and never inside Post itself. Post is called from worker threads and returns at
// once. Once the UI thread takes no more tasks (its window is gone), Post throws instead of
// waiting, and a task it had taken but will never run is destroyed unrun: either way the
// hand-over fails in the worker, whose job then ends. Qt: a queued call on an object living
// on the UI thread; Win32: PostMessage to the window.
#include <functional>

namespace ctflash {

class Dispatcher {
public:
    virtual ~Dispatcher() = default;
    virtual void Post(std::function<void()> task) = 0;
};

}  // namespace ctflash
