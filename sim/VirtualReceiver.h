#pragma once
// Plays the receiver's loader against the tool's upload: asks with "C", checks and
// acknowledges blocks, answers EOT with its flash report and the end byte, and expects the
// end byte back. Fault options make the tool's error paths reachable.
#include <chrono>
#include <cstdint>
#include <vector>

#include "sim/PtyEndpoint.h"
#include "sim/SimOptions.h"

namespace ctflash::sim {

class VirtualReceiver {
public:
    VirtualReceiver(PtyEndpoint& port, const SimOptions& options);

    // Runs the exchange; 0 when it happened whole (EOT, report, end byte returned), else 1.
    // The data is saved (--save) however it ended.
    int run();

    const std::vector<std::uint8_t>& data() const { return data_; }

private:
    int exchange();
    void handleBlock(std::uint8_t first);
    int finish();
    bool save() const;
    // The --long-line line and its CR LF; false when the tool stops taking bytes.
    bool writeLongLine();
    void answer(std::uint8_t byte);

    PtyEndpoint& port_;
    const SimOptions& opt_;
    std::vector<std::uint8_t> data_;
    std::uint32_t arrivals_ = 0;      // blocks seen, good or bad (1-based indices)
    std::uint32_t acknowledged_ = 0;  // blocks stored
    std::uint8_t expected_ = 1;       // number of the next new block
    bool silent_ = false;
};

}  // namespace ctflash::sim
