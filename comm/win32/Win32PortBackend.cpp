// Opening and setting up a serial port on Windows.
#include "comm/win32/Win32PortBackend.h"

#include <windows.h>

#include <cerrno>
#include <utility>

#include "comm/Port.h"
#include "comm/PortBackends.h"
#include "comm/win32/Win32PortDevice.h"
#include "comm/win32/WindowsErrorText.h"

namespace ctflash {

namespace device {

namespace {

constexpr DWORD QueueSize = 512;

// "COM5" opens as \\.\COM5: without the prefix Windows finds only COM1..COM9. A name that
// already names a device path is used as it is.
std::string DevicePath(const std::string& name) {
    if (name.rfind("\\\\.\\", 0) == 0 || name.rfind("\\\\?\\", 0) == 0) return name;
    return "\\\\.\\" + name;
}

// The Windows reason in words, with the nearest errno beside it so that callers written for
// both systems tell "no such port" and "busy" apart the same way.
bool Fail(PortOpenFailure& why, const char* step, DWORD error) {
    why.step = step;
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
            why.err = ENOENT;
            why.reason = TextId::OpenNoSuchDevice;
            break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            // An open serial port refuses every further open with "access denied".
            why.err = EBUSY;
            why.reason = TextId::OpenBusy;
            break;
        case ERROR_INVALID_PARAMETER:
            why.err = EINVAL;
            why.reason = {TextId::OpenRefusedSettings, {WindowsErrorText(error)}};
            break;
        default:
            why.err = EIO;
            why.reason = WindowsErrorText(error);
            break;
    }
    return false;
}

}  // namespace

bool Win32PortBackend::Open(const std::string& name, std::uint32_t baud,
                            std::unique_ptr<PortDevice>& device, PortOpenFailure& why) const {
    device.reset();
    // Exclusive (no sharing), overlapped: every transfer waits for its completion on the
    // port's event of its direction.
    HANDLE h = ::CreateFileA(DevicePath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Fail(why, "open", ::GetLastError());
    // Held from here on, also when a later step fails: the owner closes it.
    device = std::make_unique<Win32PortDevice>(h);
    if (!::SetupComm(h, QueueSize, QueueSize)) return Fail(why, "queues", ::GetLastError());

    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(h, &dcb)) return Fail(why, "configure", ::GetLastError());
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = baud;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.EvtChar = 0;
    // The flag word ORed with 0x1011: binary, DTR and RTS raised. No flag is cleared: flow
    // control and line-error handling stay as the port had them.
    dcb.fBinary = TRUE;
    dcb.fDtrControl |= DTR_CONTROL_ENABLE;
    dcb.fRtsControl |= RTS_CONTROL_ENABLE;
    if (!::SetCommState(h, &dcb)) return Fail(why, "configure", ::GetLastError());

    COMMTIMEOUTS timeouts{};
    if (!::GetCommTimeouts(h, &timeouts)) return Fail(why, "time-outs", ::GetLastError());
    // The driver times every transfer by these: the gap between bytes, n + 500 ms in all.
    timeouts.ReadIntervalTimeout = ReadIntervalTimeoutMs;
    timeouts.ReadTotalTimeoutMultiplier = ReadTotalTimeoutMultiplierMs;
    timeouts.ReadTotalTimeoutConstant = ReadTotalTimeoutConstantMs;
    timeouts.WriteTotalTimeoutMultiplier = WriteTotalTimeoutMultiplierMs;
    timeouts.WriteTotalTimeoutConstant = WriteTotalTimeoutConstantMs;
    if (!::SetCommTimeouts(h, &timeouts)) return Fail(why, "time-outs", ::GetLastError());
    if (!::SetCommMask(h, 0)) return Fail(why, "events", ::GetLastError());

    why = PortOpenFailure{};
    return true;
}

PortLowLatency Win32PortBackend::ProbeLowLatency(const std::string&) const {
    // The Windows drivers keep their latency setting in the Device Manager, out of a
    // program's reach.
    return {false, TextId::LowLatencyNotOnSystem};
}

}  // namespace device

const PortBackend& SystemPortBackend() {
    static const device::Win32PortBackend backend;
    return backend;
}

}  // namespace ctflash
