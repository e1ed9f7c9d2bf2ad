// Reads and writes on a Windows serial handle opened for overlapped I/O. The device makes its
// operation records and their completion events (TPortOp) once, one for reads and one for
// writes, and keeps them while it lives: no transfer pays for an event of its own, and none
// can leave one behind. Each transfer waits for the completion of what it started on every
// path, so the next one finds its record free. The port's COMMTIMEOUTS, set when it was
// opened, end every read and write the driver runs.
//
// Reads take what the driver holds in one ReadFile (ClearCommError says how much) and hand
// it out to later reads: the capture reads one byte per call, and each call to the driver
// costs far more than a byte's line time under Wine. The time-out rules stay those of the
// port: a read that finds nothing anywhere is one ReadFile on the driver's own time-outs,
// exactly as without a read-ahead; one that got bytes (read ahead, or just now) waits for
// the next byte no longer than the gap rule or its total allows.
#include "comm/win32/Win32PortDevice.h"

#include <windows.h>

#include <algorithm>

#include "comm/Deadline.h"
#include "comm/DeviceRead.h"
#include "comm/win32/TPortOp.h"

namespace ctflash::device {

namespace {

// How a driver says that a transfer ended on its time-out. Windows completes such a read
// with the bytes so far; Wine reports a failure with ERROR_TIMEOUT (some drivers
// ERROR_SEM_TIMEOUT) — the count is the bytes that came all the same.
bool IsTimeOut(DWORD error) { return error == ERROR_TIMEOUT || error == ERROR_SEM_TIMEOUT; }

// Waits for the operation started on `op` and takes its count. The caller's buffer is in
// the driver's hands until it completes, so every path ends the operation before returning.
// With a limit, an operation still under way when it passes is cancelled: that ends a read
// by a rule the driver's time-outs cannot express, with the bytes that came.
IoResult Await(HANDLE port, TPortOp& op, DWORD limitMs = INFINITE) {
    IoResult result;
    DWORD count = 0;
    const DWORD waited = ::WaitForSingleObject(op.event(), limitMs);
    if (waited != WAIT_OBJECT_0) {
        ::CancelIoEx(port, op.overlapped());
        ::GetOverlappedResult(port, op.overlapped(), &count, TRUE);
        // Only a limited wait times out; any other end of the wait is a failure.
        return {count, waited == WAIT_TIMEOUT ? IoEnd::Finished : IoEnd::DeviceGone};
    }
    if (!::GetOverlappedResult(port, op.overlapped(), &count, FALSE)) {
        const DWORD error = ::GetLastError();
        result.end = IsTimeOut(error) ? IoEnd::Finished : IoEnd::DeviceGone;
    }
    result.count = count;
    return result;
}

// One ReadFile of n bytes on `op`, waited for as Await does. One that completed at once
// has nothing to wait for.
IoResult ReadOnce(HANDLE port, TPortOp& op, std::uint8_t* buf, std::uint32_t n,
                  DWORD limitMs = INFINITE) {
    DWORD count = 0;
    if (::ReadFile(port, buf, n, &count, op.fresh())) {
        if (!::GetOverlappedResult(port, op.overlapped(), &count, FALSE))
            return {count, IoEnd::DeviceGone};
        return {count, IoEnd::Finished};
    }
    const DWORD error = ::GetLastError();
    if (IsTimeOut(error)) return {count, IoEnd::Finished};
    if (error != ERROR_IO_PENDING) return {0, IoEnd::StartFailed};
    return Await(port, op, limitMs);
}

}  // namespace

Win32PortDevice::Win32PortDevice(void* handle)
    : handle_(handle), reads_(std::make_unique<TPortOp>()), writes_(std::make_unique<TPortOp>()) {}

// The records go after the handle, whose operations have all completed by then.
Win32PortDevice::~Win32PortDevice() { Close(); }

bool Win32PortDevice::IsPort() const {
    return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE;
}

bool Win32PortDevice::Status(std::uint32_t& queued) const {
    DWORD errors = 0;
    COMSTAT status{};
    queued = 0;
    if (::ClearCommError(handle_, &errors, &status)) {
        queued = status.cbInQue;
        return true;
    }
    // A driver without the request says so; any other failure is a device gone away.
    const DWORD error = ::GetLastError();
    return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_INVALID_PARAMETER;
}

PortLowLatency Win32PortDevice::LowLatency() const {
    return {false, TextId::LowLatencyNotOnSystem};
}

bool Win32PortDevice::Close() {
    ahead_.drop();
    if (!IsPort()) return false;
    const bool closed = ::CloseHandle(handle_) != 0;
    handle_ = nullptr;
    return closed;
}

bool Win32PortDevice::Purge() {
    ahead_.drop();
    return IsPort() && ::PurgeComm(handle_, PURGE_RXCLEAR | PURGE_TXCLEAR) != 0;
}

IoResult Win32PortDevice::Read(std::uint8_t* buf, std::uint32_t n, std::chrono::milliseconds gap,
                               std::chrono::milliseconds total) {
    if (!IsPort()) return {0, IoEnd::StartFailed};
    bool asked = false;
    IoResult result = ReadWithin(buf, n, gap, total, asked);
    std::uint32_t queued = 0;
    if (result.end != IoEnd::Finished) return result;
    if (result.count < n) {
        // A read that ended short ended on a time-out, or because the line went: Wine
        // completes a read that holds bytes when its line hangs up as if it had timed out.
        if (!Status(queued)) result.end = IoEnd::DeviceGone;
    } else if (asked && ahead_.empty() && Status(queued) && queued > 0) {
        // What came while this read waited at the driver is taken now: the next read then
        // finds it here without a call to the driver of its own.
        FillAhead(queued);
    }
    return result;
}

IoResult Win32PortDevice::FillAhead(std::uint32_t queued) {
    const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(queued, ahead_.capacity()));
    const IoResult step = ReadOnce(handle_, *reads_, ahead_.room(), size);
    ahead_.filled(step.count);
    return step;
}

IoResult Win32PortDevice::ReadWithin(std::uint8_t* buf, std::uint32_t n,
                                     std::chrono::milliseconds gap, std::chrono::milliseconds total,
                                     bool& asked) {
    const auto waiting = [this](std::uint8_t* at, std::uint32_t want) {
        return ahead_.take(at, want);
    };
    const auto step = [this, &asked](std::uint8_t* at, std::uint32_t want, const Deadline& limit,
                                     bool anyYet) -> ReadStep {
        asked = true;
        if (!reads_->valid()) return {0, IoEnd::DeviceGone};
        std::uint32_t queued = 0;
        Status(queued);
        if (queued > 0) {
            // All the driver holds, in one call; what this read does not need waits here
            // for the next one. The bytes are there, so the read completes at once.
            const IoResult got = FillAhead(queued);
            return {ahead_.take(at, want), got.end};
        }
        if (!anyYet) {
            // Nothing has come: the port's own time-outs are this read's rules (a gap of
            // 500 ms after a byte, 500 + n ms in all), so the driver runs the rest of it.
            const IoResult got = ReadOnce(handle_, *reads_, at, want);
            return {got.count, got.end, true};
        }
        // Bytes came but not enough: the next one must come before the gap rule or the
        // total ends the read. A one-byte read, cut off at that limit.
        const IoResult got =
            ReadOnce(handle_, *reads_, at, 1, static_cast<DWORD>(limit.remainingMs()));
        return {got.count, got.end};
    };
    return ReadByRules(buf, n, gap, total, waiting, step);
}

IoResult Win32PortDevice::Write(const std::uint8_t* buf, std::uint32_t n,
                                std::chrono::milliseconds) {
    if (!IsPort()) return {0, IoEnd::StartFailed};
    TPortOp& op = *writes_;
    if (!op.valid()) return {0, IoEnd::DeviceGone};
    DWORD count = 0;
    if (!::WriteFile(handle_, buf, n, &count, op.fresh())) {
        const DWORD error = ::GetLastError();
        if (IsTimeOut(error)) return {count, IoEnd::Finished};
        if (error != ERROR_IO_PENDING) return {0, IoEnd::StartFailed};
    }
    return Await(handle_, op);
}

}  // namespace ctflash::device
