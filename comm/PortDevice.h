#pragma once
// One device that a backend opened: the port's connection to the operating system's serial
// layer, a network server or anything else that carries the line. The Port that owns it
// applies the time-out rules and turns the ends below into the error kinds.
#include <chrono>
#include <cstdint>

#include "comm/PortStatus.h"

namespace ctflash {

// How a read or a write on the device ended.
enum class IoEnd {
    Finished,     // all bytes moved, or a time-out came first (count says how many moved)
    StartFailed,  // the device is no open port (never opened, failed to open, closed)
    DeviceGone,   // the device went away (hang-up, I/O error, connection lost)
};

struct IoResult {
    std::uint32_t count = 0;
    IoEnd end = IoEnd::Finished;
};

class PortDevice {
public:
    // Closes the device if Close has not.
    virtual ~PortDevice() = default;

    // Reads up to n bytes into buf, writing nothing past the bytes it returns. Ends at n
    // bytes, `gap` after a received byte with no further one (only once a first byte came),
    // or `total` after it began. One thread at a time.
    virtual IoResult Read(std::uint8_t* buf, std::uint32_t n, std::chrono::milliseconds gap,
                          std::chrono::milliseconds total) = 0;
    // Writes n bytes; ends when all are written or `total` after it began.
    virtual IoResult Write(const std::uint8_t* buf, std::uint32_t n,
                           std::chrono::milliseconds total) = 0;
    // Discards whatever waits in either direction, read-ahead included.
    virtual bool Purge() = 0;
    // Puts back what opening changed (low-latency mode) and closes; later reads and writes
    // end StartFailed. False when the close failed or it was closed already.
    virtual bool Close() = 0;
    // What opening did about low-latency mode.
    virtual PortLowLatency LowLatency() const = 0;

protected:
    PortDevice() = default;
    PortDevice(const PortDevice&) = delete;
    PortDevice& operator=(const PortDevice&) = delete;
};

}  // namespace ctflash
