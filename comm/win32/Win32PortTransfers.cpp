// Reads and writes on a Windows serial handle opened for overlapped I/O. Each transfer has
// its own operation record and completion event, waits for its own completion without a
// limit of its own, and releases both on every path. The port's COMMTIMEOUTS, set when it
// was opened, end every read and write; the time limits passed in are those same rules.
#include <windows.h>

#include "comm/PortDevice.h"

namespace ctflash::device {

namespace {

// One asynchronous read or write: its OVERLAPPED record, all zero but for its own event
// (manual reset, created signalled, no name). Released when the call that made it ends.
class TPortOp {
  public:
    TPortOp() { overlapped_.hEvent = ::CreateEventA(nullptr, TRUE, TRUE, nullptr); }
    ~TPortOp() {
        if (overlapped_.hEvent) ::CloseHandle(overlapped_.hEvent);
    }
    TPortOp(const TPortOp&) = delete;
    TPortOp& operator=(const TPortOp&) = delete;

    bool valid() const { return overlapped_.hEvent != nullptr; }
    OVERLAPPED* overlapped() { return &overlapped_; }

  private:
    OVERLAPPED overlapped_{};
};

// How a driver says that a transfer ended on its time-out. Windows completes such a read
// with the bytes so far; Wine reports a failure with ERROR_TIMEOUT (some drivers
// ERROR_SEM_TIMEOUT) — the count is the bytes that came all the same.
bool IsTimeOut(DWORD error) { return error == ERROR_TIMEOUT || error == ERROR_SEM_TIMEOUT; }

bool IsPort(PortHandleType handle) { return handle != NoPort && handle != INVALID_HANDLE_VALUE; }

// Waits for a started operation to complete and takes its count. The caller's buffer is in
// the driver's hands until then, so even a failed wait ends the operation before returning.
IoResult Await(HANDLE port, TPortOp& op) {
    IoResult result;
    DWORD count = 0;
    if (::WaitForSingleObject(op.overlapped()->hEvent, INFINITE) != WAIT_OBJECT_0) {
        ::CancelIoEx(port, op.overlapped());
        ::GetOverlappedResult(port, op.overlapped(), &count, TRUE);
        return {count, IoEnd::DeviceGone};
    }
    if (!::GetOverlappedResult(port, op.overlapped(), &count, FALSE)) {
        const DWORD error = ::GetLastError();
        result.end = IsTimeOut(error) ? IoEnd::Finished : IoEnd::DeviceGone;
    }
    result.count = count;
    return result;
}

}  // namespace

IoResult ReadDevice(PortHandleType handle, std::uint8_t* buf, std::uint32_t n,
                    std::chrono::milliseconds, std::chrono::milliseconds) {
    if (!IsPort(handle)) return {0, IoEnd::StartFailed};
    TPortOp op;
    if (!op.valid()) return {0, IoEnd::DeviceGone};
    DWORD count = 0;
    if (!::ReadFile(handle, buf, n, &count, op.overlapped())) {
        const DWORD error = ::GetLastError();
        if (IsTimeOut(error)) return {count, IoEnd::Finished};
        if (error != ERROR_IO_PENDING) return {0, IoEnd::StartFailed};
    }
    return Await(handle, op);
}

IoResult WriteDevice(PortHandleType handle, const std::uint8_t* buf, std::uint32_t n,
                     std::chrono::milliseconds) {
    if (!IsPort(handle)) return {0, IoEnd::StartFailed};
    TPortOp op;
    if (!op.valid()) return {0, IoEnd::DeviceGone};
    DWORD count = 0;
    if (!::WriteFile(handle, buf, n, &count, op.overlapped())) {
        const DWORD error = ::GetLastError();
        if (IsTimeOut(error)) return {count, IoEnd::Finished};
        if (error != ERROR_IO_PENDING) return {0, IoEnd::StartFailed};
    }
    return Await(handle, op);
}

}  // namespace ctflash::device
