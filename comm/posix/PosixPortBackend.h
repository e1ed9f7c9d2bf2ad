#pragma once
// The system's serial devices on a POSIX system: a device path, or a short name below /dev.
#include "comm/PortBackend.h"

namespace ctflash::device {

class PosixPortBackend : public PortBackend {
public:
    std::string Scheme() const override { return {}; }
    bool Open(const std::string& name, std::uint32_t baud, std::unique_ptr<PortDevice>& device,
              PortOpenFailure& why) const override;
    PortLowLatency ProbeLowLatency(const std::string& name) const override;
};

}  // namespace ctflash::device
