#pragma once
// The system's serial ports on Windows: "COM5", or a device path such as "\\.\COM5".
#include "comm/PortBackend.h"

namespace ctflash::device {

class Win32PortBackend : public PortBackend {
  public:
    std::string Scheme() const override { return {}; }
    bool Open(const std::string& name, std::uint32_t baud, std::unique_ptr<PortDevice>& device,
              PortOpenFailure& why) const override;
    PortLowLatency ProbeLowLatency(const std::string& name) const override;
};

}  // namespace ctflash::device
