#pragma once
// One ctflash-cli write on several ports at once, each port a ctflash-sim receiver paced at
// a real baud rate behind a LineRelay of its own, so that every port's block phase is timed
// on its line.
#include <optional>
#include <string>
#include <vector>

#include "bench/Child.h"

namespace ctflash::bench {

struct PortLineFigures {
    std::string name;               // the port's short name
    std::optional<double> seconds;  // first byte of the first block to EOT
    bool intact = false;            // the receiver saved the image byte for byte
};

struct ManyPortsFigures {
    std::vector<PortLineFigures> ports;
    ChildEnd tool;           // the ctflash-cli process: CPU and peak memory of the run
    std::string toolOutput;  // what it printed that nobody read (the summary, say)
};

ManyPortsFigures RunManyPorts(const std::string& cli, const std::string& sim,
                              const std::string& work, const std::string& image, int ports,
                              int baud, int limitMs);

}  // namespace ctflash::bench
