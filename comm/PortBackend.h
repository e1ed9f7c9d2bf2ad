#pragma once
// A kind of port: the system's own serial devices, or a scheme such as "rfc2217" whose names
// look like "rfc2217://HOST:PORT". The name's form picks the backend (PortBackends.h); the
// exchanges never see which one carries their line.
#include <cstdint>
#include <memory>
#include <string>

#include "comm/PortDevice.h"
#include "comm/PortStatus.h"

namespace ctflash {

class PortBackend {
public:
    virtual ~PortBackend() = default;

    // The scheme it serves, without "://"; empty for the system's serial devices.
    virtual std::string Scheme() const = 0;

    // Opens `name` exclusively and sets the line to 8N1 at `baud`, raw binary, DTR and RTS
    // raised. The device is handed over as soon as it exists, also when a later step fails
    // (false, with `why` filled): nothing done before the failing step is undone, and the
    // caller keeps it until it closes the port. Any thread.
    virtual bool Open(const std::string& name, std::uint32_t baud,
                      std::unique_ptr<PortDevice>& device, PortOpenFailure& why) const = 0;

    // For `ports --verbose`: whether `name` takes low-latency mode, leaving it as it was;
    // or why it could not be tried.
    virtual PortLowLatency ProbeLowLatency(const std::string& name) const = 0;
};

}  // namespace ctflash
