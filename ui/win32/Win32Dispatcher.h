#pragma once
// The job mechanism's way onto the UI thread: a message posted to the window carries the
// task; the window's procedure runs it, from the main loop or a job's wait alike.
#include <windows.h>

#include "ui/jobs/Dispatcher.h"

namespace ctflash {

class Win32Dispatcher : public Dispatcher {
  public:
    static constexpr UINT TaskMessage = WM_APP + 1;

    void SetWindow(HWND window) { window_ = window; }
    // Any thread.
    void Post(std::function<void()> task) override;
    // The window's procedure, on TaskMessage: runs the task the message carries.
    static void Run(LPARAM message);

  private:
    HWND window_ = nullptr;
};

}  // namespace ctflash
