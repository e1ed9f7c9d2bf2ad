#pragma once
// One serial port: opened by name, closed by its owner, with the transfers that move bytes
// through it. The name's form picks the backend (a device name or path: the system's serial
// layer; "scheme://...": the backend of that scheme). Several ports live side by side, each
// used by one thread at a time: the owner opens and closes it while no exchange runs on it,
// and the running exchange's worker alone transfers on it.
//
// Time-out rules of the transfers (ms on a monotonic clock):
//  - a read of n bytes ends when all n are in; or 500 ms after a received byte with no
//    further one (runs only once a first byte has come); or 500 + n ms after it began.
//  - a write of n bytes ends when all are written, or at the latest 500 + n ms after it began.
// A read or poll interrupted by a signal resumes with the time it has left.
#include <cstdint>
#include <memory>
#include <string>

#include "comm/PortDevice.h"
#include "comm/PortStatus.h"

namespace ctflash {

inline constexpr int ReadIntervalTimeoutMs = 500;
inline constexpr int ReadTotalTimeoutConstantMs = 500;
inline constexpr int ReadTotalTimeoutMultiplierMs = 1;
inline constexpr int WriteTotalTimeoutConstantMs = 500;
inline constexpr int WriteTotalTimeoutMultiplierMs = 1;

class Port {
public:
    Port() = default;
    // Closes the port: its exclusive hold and low-latency mode must not outlive its owner.
    // Nothing is flushed or purged, so the last bytes written still reach the other end.
    ~Port();
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    // Opens `name` exclusively, 8N1 at `baud`, raw binary, raises DTR and RTS (a line
    // without modem lines is no failure), and asks the driver for low-latency mode. A port
    // this object held is closed first. The first failing step ends it with false and
    // LastOpenFailure() says why; nothing is undone (a device that was opened stays held
    // until ClosePort). The owner's thread, never while an exchange runs on the port.
    bool OpenPort(const std::string& name, std::uint32_t baud);

    // Closes the device; false when none was held or the close failed. A later transfer
    // fails as on a port that never opened.
    bool ClosePort();

    // Discards whatever the port holds in either direction (and anything read ahead).
    // False when no port is held or the flush fails. The exchange's worker.
    bool PurgePort();

    // Writes n bytes. Ends when all are written or 500 + n ms after it began (the other end
    // does not take them). Returns the count written, also on a time-out (it is not compared
    // with n). Errors: Exception "Error write to com port" (no port open, PortFault::NotOpen);
    // EAbort "Abort Async" (the device went away, PortFault::Gone).
    std::uint32_t PortSend(const void* buf, std::uint32_t n);

    // Writes every byte of s (zero bytes included, nothing appended). As PortSend.
    std::uint32_t PortSendText(const std::string& s);

    // Reads exactly n bytes. Ends at n bytes; 500 ms after a received byte with no further
    // one; or 500 + n ms after it began. Returns n. On a time-out with fewer bytes: Exception
    // "Time Out" (PortFault::TimedOut), the bytes that came consumed and at the start of buf.
    // Other errors: EAbort "ReadFailed" (no port open, PortFault::NotOpen); EAbort "Abort
    // Async" (the device went away: hang-up, I/O error — at once, not at the time-out,
    // PortFault::Gone). Only the first count bytes of buf are written.
    std::uint32_t PortReceive(void* buf, std::uint32_t n);

    // Reads up to n bytes with the time-outs of PortReceive. Returns 0..n, a time-out being
    // no error; only the first count bytes of buf are written. Errors as PortReceive's,
    // "Time Out" aside.
    std::uint32_t PortPoll(void* buf, std::uint32_t n);

    // A device is held (opened, possibly only partly set up).
    bool IsOpen() const { return device_ != nullptr; }
    // The name of the last OpenPort, as it was given.
    const std::string& Name() const { return name_; }
    // Why the last OpenPort failed; err == 0 after a successful one.
    const PortOpenFailure& LastOpenFailure() const { return lastFailure_; }
    // What the last successful OpenPort did about low-latency mode.
    const PortLowLatency& LowLatency() const { return lowLatency_; }
    // How many times OpenPort ran on this object: tells a reopen of the same name apart.
    unsigned OpenCount() const { return openCount_; }

    // Takes over a device made elsewhere, as if OpenPort had opened it under `name`: for
    // tests that serve the line from memory.
    void Adopt(std::unique_ptr<PortDevice> device, std::string name);

private:
    std::uint32_t Read(void* buf, std::uint32_t n);

    std::unique_ptr<PortDevice> device_;
    std::string name_;
    PortOpenFailure lastFailure_;
    PortLowLatency lowLatency_;
    unsigned openCount_ = 0;
};

}  // namespace ctflash
