#pragma once
// A Windows serial device: its handle (opened exclusive and overlapped, with the port's
// COMMTIMEOUTS of 500 ms between bytes and 500 + n ms in all), the records its reads and its
// writes run on, and the bytes read ahead of the transfers.
#include <cstdint>
#include <memory>

#include "comm/PortDevice.h"
#include "comm/ReadAhead.h"

namespace ctflash::device {

class TPortOp;

class Win32PortDevice : public PortDevice {
  public:
    // Takes over `handle` (a HANDLE), which it closes.
    explicit Win32PortDevice(void* handle);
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
    // The read's body; `asked` says whether it went to the driver. Read adds what a short
    // end means.
    IoResult ReadWithin(std::uint8_t* buf, std::uint32_t n, std::chrono::milliseconds gap,
                        std::chrono::milliseconds total, bool& asked);
    // All the driver holds (`queued` bytes, at most the read-ahead's room) into the read-ahead,
    // in one call; the bytes are there, so it completes at once.
    IoResult FillAhead(std::uint32_t queued);
    // Whether the device is still there, and how many bytes its driver holds (0 when it
    // cannot tell).
    bool Status(std::uint32_t& queued) const;

    void* handle_;
    // Made with the device and kept for its life: every read runs on the one, every write on
    // the other, each waited for to its end before the next starts.
    std::unique_ptr<TPortOp> reads_;
    std::unique_ptr<TPortOp> writes_;
    ReadAhead ahead_;
};

}  // namespace ctflash::device
