#pragma once
// The record of a serial handle's overlapped transfers, one direction's.
#include <windows.h>

namespace ctflash::device {

// The OVERLAPPED record of a port's reads or of its writes, all zero but for its own event
// (manual reset, created signalled, no name). The port makes one for each direction when it
// opens and runs every read or write it starts on the driver on it, one operation at a time;
// it is released with the port, after the last operation on it has completed.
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
