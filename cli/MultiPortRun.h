#pragma once
// `ctflash-cli write --port A --port B ... IMAGE`: one upload per port at once, each on its
// own thread with its own port, exchange and host, exactly as a single write runs (its own
// wait for "C", so receivers can be switched on one after another; its own retries, Abort
// and flash watch). A port that fails never stops the others. Log lines go to stdout with
// the port's short name in front, in the order they happen; stderr gets a progress line per
// port (on a terminal) and, at the end, the summary table.
#include <string>
#include <vector>

#include "cli/AbortForwarder.h"
#include "cli/PortOutcome.h"
#include "cli/ProgressBoard.h"
#include "text/Catalogue.h"

namespace ctflash {

class MultiPortRun {
public:
    // `image` is the checked copy every port is sent (ImageSnapshot), `imageSize` its length.
    // Everything it says is in the language of `texts`.
    MultiPortRun(std::vector<std::string> names, std::string image, std::uint32_t imageSize,
                 AbortForwarder& forwarder, const Catalogue& texts);

    // Runs all uploads to their ends; 0 only when every port completed, else 1.
    int Run();

private:
    PortOutcome RunPort(std::size_t row);

    const std::vector<std::string> names_;
    const std::string image_;
    const std::uint32_t imageSize_;
    AbortForwarder& forwarder_;
    const Catalogue& texts_;
    std::vector<std::string> shortNames_;
    ProgressBoard board_;
};

}  // namespace ctflash
