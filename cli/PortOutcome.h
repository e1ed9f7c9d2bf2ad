#pragma once
// How one port's upload ended in a run on several ports, for the summary table.
#include <cstdint>
#include <string>

#include "run/RunSink.h"

namespace ctflash {


struct PortOutcome {
    std::string name;  // the port's short name
    run::UnitResult result = run::UnitResult::LineFailed;
    std::uint32_t bytes = 0;  // image bytes the receiver acknowledged
    std::uint32_t total = 0;  // bytes of the image
    double seconds = 0;       // from the open to the end
};

}  // namespace ctflash
