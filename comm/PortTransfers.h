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

// Writes n bytes. Ends when all are written or 500 + n ms after it began (a driver queue
// that stays full: the port's other end does not take them). Returns the count written,
// also on a time-out (it is not compared with n).
// Errors: Exception "Error write to com port" (port not open); EAbort "Abort Async" (the
// device went away). The running job's worker only.
std::uint32_t PortSend(const void* buf, std::uint32_t n);

// Writes every byte of s (zero bytes included, nothing appended). As PortSend.
std::uint32_t PortSendText(const std::string& s);

// Reads exactly n bytes. Ends at n bytes; 500 ms after a received byte with no further one;
// or 500 + n ms after it began. Returns n. On a time-out with fewer bytes: Exception
// "Time Out", the bytes that came consumed and at the start of buf. Other errors:
// EAbort "ReadFailed" (port not open); EAbort "Abort Async" (the device went away:
// hang-up, I/O error — at once, not at the time-out). Only the first count bytes of buf
// are written. The running job's worker only.
std::uint32_t PortReceive(void* buf, std::uint32_t n);

// Reads up to n bytes with the time-outs of PortReceive. Returns 0..n, a time-out being no
// error; only the first count bytes of buf are written. Errors: EAbort "ReadFailed",
// EAbort "Abort Async", as PortReceive. The running job's worker only.
std::uint32_t PortPoll(void* buf, std::uint32_t n);

}  // namespace ctflash
