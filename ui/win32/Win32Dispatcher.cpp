#include "ui/win32/Win32Dispatcher.h"

#include <stdexcept>
#include <utility>

namespace ctflash {

void Win32Dispatcher::SetWindow(HWND window) {
    std::lock_guard lock(mutex_);
    window_ = window;
}

void Win32Dispatcher::WindowGone() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        window_ = nullptr;
        dropped.swap(tasks_);
    }
    // Destroyed outside the lock: each lets its waiting worker go.
}

void Win32Dispatcher::Post(std::function<void()> task) {
    std::deque<std::function<void()>> dropped;  // destroyed after the lock is let go
    {
        std::lock_guard lock(mutex_);
        if (!window_) throw std::runtime_error("the window is gone: no UI thread runs the task");
        tasks_.push_back(std::move(task));
        // One wake-up per task, so that a nested loop (a dialog, a job's wait) runs it too.
        // A full message queue (10,000 messages) refuses the wake-up but holds thousands, each
        // of which runs every task then waiting, this one included: nothing to retry. Only a
        // window that no longer exists is a failure.
        if (::PostMessageW(window_, TaskMessage, 0, 0) ||
            ::GetLastError() != ERROR_INVALID_WINDOW_HANDLE)
            return;
        window_ = nullptr;
        dropped.swap(tasks_);
    }
    throw std::runtime_error("the window is gone: no UI thread runs the task");
}

void Win32Dispatcher::Run() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();  // a hand-over's task keeps its step's error for the worker
    }
}

}  // namespace ctflash
