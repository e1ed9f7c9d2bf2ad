#pragma once
// A POSIX serial device: its descriptor (opened non-blocking, VMIN = VTIME = 0), the bytes
// read ahead of the transfers, and whether opening switched low-latency mode on.
#include <cstdint>

#include "comm/PortDevice.h"
#include "comm/ReadAhead.h"

namespace ctflash::device {

class PosixPortDevice : public PortDevice {
public:
    // Takes over `fd`, which it closes.
    explicit PosixPortDevice(int fd) : fd_(fd) {}
    ~PosixPortDevice() override;

    // Switches low-latency mode on, to be put back on close.
    void RequestLowLatency();

    IoResult Read(std::uint8_t* buf, std::uint32_t n, std::chrono::milliseconds gap,
                  std::chrono::milliseconds total) override;
    IoResult Write(const std::uint8_t* buf, std::uint32_t n,
                   std::chrono::milliseconds total) override;
    bool Purge() override;
    bool Close() override;
    PortLowLatency LowLatency() const override { return lowLatency_; }

    int fd() const { return fd_; }

private:
    int fd_;
    ReadAhead ahead_;
    bool lowLatencyChanged_ = false;
    PortLowLatency lowLatency_{false, TextId::LowLatencyNotAsked};
};

}  // namespace ctflash::device
