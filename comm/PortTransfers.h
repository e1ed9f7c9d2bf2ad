#pragma once
// Port transfers on PortHandle. Only the running job's worker calls these, one at a time.
//
// Time-out rules (ms on a monotonic clock):
//  - a read of n bytes ends when all n are in; or 500 ms after a received byte with no
//    further one (runs only once a first byte has come); or 500 + n ms after it began.
//  - a write of n bytes ends when all are written, or at the latest 500 + n ms after it began.
// A read or poll interrupted by a signal resumes with the time it has left.
#include <cstdint>
#include <string>

namespace ctflash {

inline constexpr int ReadIntervalTimeoutMs = 500;
inline constexpr int ReadTotalTimeoutConstantMs = 500;
inline constexpr int ReadTotalTimeoutMultiplierMs = 1;
inline constexpr int WriteTotalTimeoutConstantMs = 500;
inline constexpr int WriteTotalTimeoutMultiplierMs = 1;

// Writes n bytes. Returns the count written (not compared with n).
// Errors: Exception "Error write to com port" (e.g. port not open); EAbort "Abort Async".
std::uint32_t PortSend(const void* buf, std::uint32_t n);

// Writes every byte of s (zero bytes included, nothing appended). As PortSend.
std::uint32_t PortSendText(const std::string& s);

// Reads exactly n bytes. Returns n. Errors: Exception "Time Out" when fewer came (those
// bytes are consumed and lie at the start of buf); EAbort "ReadFailed" (port not open);
// EAbort "Abort Async" (the device went away: POLLHUP/POLLERR/EIO).
std::uint32_t PortReceive(void* buf, std::uint32_t n);

// Reads up to n bytes within the time-outs. Returns 0..n; only the first count bytes of
// buf are written. Errors: as PortReceive, without "Time Out".
std::uint32_t PortPoll(void* buf, std::uint32_t n);

}  // namespace ctflash
