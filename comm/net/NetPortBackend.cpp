#include "comm/net/NetPortBackend.h"

#include <cerrno>
#include <thread>

#include "comm/Deadline.h"
#include "comm/net/ConnectFailure.h"
#include "comm/net/NetPortDevice.h"

namespace ctflash::net {

std::string NetPortBackend::Scheme() const {
    return scheme_ == NetScheme::Rfc2217 ? "rfc2217" : "socket";
}

bool NetPortBackend::Open(const std::string& name, std::uint32_t baud,
                          std::unique_ptr<PortDevice>& device, PortOpenFailure& why) const {
    device.reset();
    NetPortAddress address;
    Message problem;
    if (!ParseNetPortName(name, address, problem)) {
        why = {EINVAL, "name", problem};
        return false;
    }
    const Deadline retries(BusyRetryTime);
    for (;;) {
        if (OpenOnce(address, baud, device, why)) return true;
        if (why.err != EBUSY || retries.expired()) return false;
        device.reset();
        std::this_thread::sleep_for(BusyRetryPause);
    }
}

bool NetPortBackend::OpenOnce(const NetPortAddress& address, std::uint32_t baud,
                              std::unique_ptr<PortDevice>& device, PortOpenFailure& why) const {
    const Deadline limit(ConnectTime);
    auto opened = std::make_unique<NetPortDevice>();
    GensioLink& link = opened->link();
    if (const int err = link.Connect(address.GensioTarget(), limit)) {
        why = ConnectFailure(err, address);
        return false;
    }
    NetPortDevice& port = *opened;
    device = std::move(opened);
    if (scheme_ == NetScheme::Rfc2217) {
        if (!port.line().Set(link, baud, limit, why)) {
            if (link.Gone()) why = RefusalFailure(link.TakeText());
            return false;
        }
    } else {
        // A raw server that refuses the connection takes it, says why and closes it.
        link.WaitUntil(Deadline::earlier(limit, Deadline(RefusalWatch)), [] { return false; });
    }
    if (link.Gone()) {
        why = RefusalFailure(link.TakeText());
        return false;
    }
    why = PortOpenFailure{};
    return true;
}

PortLowLatency NetPortBackend::ProbeLowLatency(const std::string&) const {
    return {false, TextId::LowLatencyNotNetwork};
}

}  // namespace ctflash::net
