#pragma once
// A network serial port as the port's device: the connection to the server, with the
// transfers' time-out rules applied to it exactly as on a local port. A connection that the
// server closed, or that broke, is a device that went away: reads and writes then end at
// once, as on an unplugged adapter.
#include <chrono>
#include <cstdint>
#include <optional>

#include "comm/PortDevice.h"
#include "comm/net/GensioLink.h"
#include "comm/net/Rfc2217Line.h"

namespace ctflash::net {

class NetPortDevice : public PortDevice {
public:
    NetPortDevice() = default;
    ~NetPortDevice() override;

    GensioLink& link() { return link_; }
    Rfc2217Line& line() { return line_; }

    IoResult Read(std::uint8_t* buf, std::uint32_t n, std::chrono::milliseconds gap,
                  std::chrono::milliseconds total) override;
    IoResult Write(const std::uint8_t* buf, std::uint32_t n,
                   std::chrono::milliseconds total) override;
    // Drops what came and, on an RFC 2217 server, has the server drop what its device holds
    // both ways, as a local purge empties the driver's queues. The server's answer is waited
    // for, so that nothing sent before the purge comes after it, and nothing sent after it is
    // dropped by a flush still on its way; then what the server still held back is dropped
    // as it comes, until the line is quiet (tens of milliseconds).
    bool Purge() override;
    bool Close() override;
    PortLowLatency LowLatency() const override;

private:
    bool serverFlushes_ = true;  // until a flush went unanswered
    std::optional<std::chrono::steady_clock::time_point> lastWrite_;  // of the connection
    // Declared before the link so that it is still there for answers that come while the
    // link closes.
    Rfc2217Line line_;
    GensioLink link_;
};

}  // namespace ctflash::net
