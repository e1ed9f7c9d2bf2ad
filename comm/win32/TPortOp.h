#pragma once
// One transfer's record for overlapped I/O on a Windows serial handle.
#include <windows.h>

namespace ctflash::device {

// The OVERLAPPED record of a transfer, all zero but for its own event (manual reset, created
// signalled, no name). A transfer makes one and keeps it for every read or write it starts
// on the driver; it is released when the call that made it ends, after the last operation
// on it has completed.
class TPortOp {
  public:
    TPortOp() { overlapped_.hEvent = ::CreateEventA(nullptr, TRUE, TRUE, nullptr); }
    ~TPortOp() {
        if (overlapped_.hEvent) ::CloseHandle(overlapped_.hEvent);
    }
    TPortOp(const TPortOp&) = delete;
    TPortOp& operator=(const TPortOp&) = delete;

    bool valid() const { return overlapped_.hEvent != nullptr; }
    HANDLE event() const { return overlapped_.hEvent; }

    // The record for the next operation: zero again but for the event, which ReadFile and
    // WriteFile reset when they begin.
    OVERLAPPED* fresh() {
        const HANDLE event = overlapped_.hEvent;
        overlapped_ = OVERLAPPED{};
        overlapped_.hEvent = event;
        return &overlapped_;
    }
    OVERLAPPED* overlapped() { return &overlapped_; }

  private:
    OVERLAPPED overlapped_{};
};

}  // namespace ctflash::device
