/*
 * Opens a network port by parsing its name, connecting and settling with the server before the
 * device counts as open. Open repeats whole attempts while the failure is a busy one; OpenOnce
 * makes a single attempt, whose connection, COM-PORT answer and line settings share one deadline.
 * The caller's pointer receives the device as soon as it is connected, so a failure after that
 * point leaves it set.
 */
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
    // Limits when another attempt may start, not how long one takes: each attempt has its own
    // ConnectTime.
    const Deadline retries(BusyRetryTime);
    for (;;) {
        if (OpenOnce(address, baud, device, why)) return true;
        if (!IsBusy(why.err) || retries.expired()) return false;
        // A refused attempt may have left its device here; it is destroyed before the pause, so
        // that its connection is not held meanwhile.
        device.reset();
        std::this_thread::sleep_for(BusyRetryPause);
    }
}

bool NetPortBackend::OpenOnce(const NetPortAddress& address, std::uint32_t baud,
                              std::unique_ptr<PortDevice>& device, PortOpenFailure& why) const {
    const Deadline limit(ConnectTime);
    auto opened = std::make_unique<NetPortDevice>();
    GensioLink& link = opened->link();
    const bool rfc2217 = scheme_ == NetScheme::Rfc2217;
    if (const int err = link.Connect(address.GensioTarget(), rfc2217, limit)) {
        why = ConnectFailure(err, address);
        return false;
    }
    NetPortDevice& port = *opened;
    // Moving the pointer leaves the device where it is, so `link` and `port` stay valid.
    device = std::move(opened);
    if (rfc2217) {
        // Whether the server takes line settings is known only once it answered the offer:
        // some offer the option themselves first and answer a moment later.
        const ComPortAnswer answer = link.WaitForComPortAnswer(limit);
        // A link that is gone passes on to the refusal check at the end, where the server's own
        // text gives the reason.
        if (answer != ComPortAnswer::Do && !link.Gone()) {
            // A clear no is EPROTO and silence is ETIMEDOUT; the latter's message gives the limit
            // in seconds, 6000 ms as 6.
            why.err = answer == ComPortAnswer::Dont ? EPROTO : ETIMEDOUT;
            why.step = "configure";
            why.reason = answer == ComPortAnswer::Dont
                             ? Message(TextId::NetNoComPortOption)
                             : Message{TextId::NetNoTelnetAnswer,
                                       {std::to_string(ConnectTime.count() / 1000)}};
            return false;
        }
        if (!link.Gone() && !port.line().Set(link, baud, limit, why)) {
            // The settings also fail when the connection drops halfway; the server's text then
            // replaces the reason that Set filled in.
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
    // An earlier busy attempt may have filled `why`, so success clears it.
    why = PortOpenFailure{};
    return true;
}

PortLowLatency NetPortBackend::ProbeLowLatency(const std::string&) const {
    return {false, TextId::LowLatencyNotNetwork};
}

}  // namespace ctflash::net
