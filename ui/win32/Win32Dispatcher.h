#pragma once
// The job mechanism's way onto the UI thread: tasks wait in the dispatcher's queue, and a
// message posted to the window has the window's procedure run them, from the main loop or a
// job's wait alike. Once the window is gone, Post throws and the tasks still queued are
// dropped, so a worker waiting in a hand-over gets an error and its job ends.
#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>

#include "ui/jobs/Dispatcher.h"

namespace ctflash {

class Win32Dispatcher : public Dispatcher {
  public:
    static constexpr UINT TaskMessage = WM_APP + 1;

    // The UI thread: the window that runs the tasks, before any job starts.
    void SetWindow(HWND window);
    // The UI thread, as the window goes (WM_NCDESTROY): no task runs any more; those queued
    // are dropped, failing their hand-overs.
    void WindowGone();
    // Any thread. Throws std::runtime_error when there is no window to run the task.
    void Post(std::function<void()> task) override;
    // The window's procedure, on TaskMessage: runs the tasks queued so far, in order.
    void Run();

  private:
    std::mutex mutex_;
    HWND window_ = nullptr;
    std::deque<std::function<void()>> tasks_;
};

}  // namespace ctflash
