#pragma once
// Network serial ports: "rfc2217://HOST:PORT" (a serial server that speaks RFC 2217, which
// sets the line as asked) and "socket://HOST:PORT" (a raw TCP port, such as ser2net's raw
// mode, whose line is set up at the server). One backend object per scheme.
#include "comm/PortBackend.h"
#include "comm/net/NetPortAddress.h"

namespace ctflash::net {

// How long an open may take in all: the connection, the server's answer to the offer of the
// COM-PORT option (a server that never gives one is given up when this is up) and the line
// settings.
inline constexpr std::chrono::milliseconds ConnectTime{6000};
// How long a raw TCP server is watched after the connection for closing it at once, which is
// how a server refuses a port that another client holds.
inline constexpr std::chrono::milliseconds RefusalWatch{200};
// A server takes a moment (about 10 ms for ser2net) to let a port go after its client left,
// and refuses a new client meanwhile: a refusal is tried again for this long before it
// counts as busy, so that closing and opening the same port again just works.
inline constexpr std::chrono::milliseconds BusyRetryTime{500};
inline constexpr std::chrono::milliseconds BusyRetryPause{25};

class NetPortBackend : public PortBackend {
public:
    explicit NetPortBackend(NetScheme scheme) : scheme_(scheme) {}

    std::string Scheme() const override;
    bool Open(const std::string& name, std::uint32_t baud, std::unique_ptr<PortDevice>& device,
              PortOpenFailure& why) const override;
    PortLowLatency ProbeLowLatency(const std::string& name) const override;

private:
    bool OpenOnce(const NetPortAddress& address, std::uint32_t baud,
                  std::unique_ptr<PortDevice>& device, PortOpenFailure& why) const;

    NetScheme scheme_;
};

}  // namespace ctflash::net
