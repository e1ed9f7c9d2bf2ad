#pragma once
// A Windows serial device: its handle (opened exclusive and overlapped, with the port's
// COMMTIMEOUTS of 500 ms between bytes and 500 + n ms in all), and the bytes read ahead of
// the transfers.
#include <cstdint>
#include <optional>

#include "comm/PortDevice.h"
#include "comm/ReadAhead.h"

namespace ctflash::device {

class TPortOp;

class Win32PortDevice : public PortDevice {
  public:
    // Takes over `handle` (a HANDLE), which it closes.
    explicit Win32PortDevice(void* handle) : handle_(handle) {}
    ~Win32PortDevice() override;

    IoResult Read(std::uint8_t* buf, std::uint32_t n, std::chrono::milliseconds gap,
                  std::chrono::milliseconds total) override;
    IoResult Write(const std::uint8_t* buf, std::uint32_t n,
                   std::chrono::milliseconds total) override;
    bool Purge() override;
    bool Close() override;
    PortLowLatency LowLatency() const override;

    void* handle() const { return handle_; }

  private:
    bool IsPort() const;
    // The read's body, on the transfer's record `op` once it needs the driver; Read adds
    // what a short end means.
    IoResult ReadWithin(std::uint8_t* buf, std::uint32_t n, std::chrono::milliseconds gap,
                        std::chrono::milliseconds total, std::optional<TPortOp>& op);
    // All the driver holds (`queued` bytes, at most the read-ahead's room) into the read-ahead,
    // in one call on `op`; the bytes are there, so it completes at once.
    IoResult FillAhead(TPortOp& op, std::uint32_t queued);
    // Whether the device is still there, and how many bytes its driver holds (0 when it
    // cannot tell).
    bool Status(std::uint32_t& queued) const;

    void* handle_;
    ReadAhead ahead_;
};

}  // namespace ctflash::device
