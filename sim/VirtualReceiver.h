#pragma once
// Plays the receiver's loader against the tool's upload: asks with "C", checks and
// acknowledges blocks, answers EOT with its flash report and the end byte, and expects the
// end byte back. Fault options make the tool's error paths reachable. One object is one
// upload into one unit of a line.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/PtyEndpoint.h"
#include "sim/SimOptions.h"

namespace ctflash::sim {

// How often a waiting loader asks with "C", in an upload and after one (--ask-again) alike.
inline constexpr auto RequestPeriod = std::chrono::seconds(1);

class VirtualReceiver {
public:
    // `savePath`: where the image goes ("" for nowhere). `refusalEnds`: a refusal ends the
    // exchange at once, for a unit with another one behind it; otherwise the receiver stays
    // on the line until --timeout passes without a byte, so the tool reads the refusal
    // before the device goes away.
    VirtualReceiver(PtyEndpoint& port, const SimOptions& options, const UnitFaults& faults,
                    std::string savePath, bool refusalEnds);

    // Runs the exchange; 0 when it happened whole (EOT, report, end byte returned) and the
    // image was saved, else 1. The data is saved however it ended. `blockStart`: the first
    // byte of a block that has already been read (STX or SOH).
    int run(std::optional<std::uint8_t> blockStart = std::nullopt);

    // After run(): whether the end byte came back, and whether the image was saved.
    bool completed() const { return completed_; }
    bool saved() const { return saved_; }

    const std::vector<std::uint8_t>& data() const { return data_; }

private:
    int exchange(std::optional<std::uint8_t> blockStart);
    void handleBlock(std::uint8_t first);
    int finish();
    bool save() const;
    // The --long-line line and its CR LF; false when the tool stops taking bytes.
    bool writeLongLine();
    void answer(std::uint8_t byte);

    PtyEndpoint& port_;
    const SimOptions& opt_;
    const UnitFaults& faults_;
    const std::string savePath_;
    const bool refusalEnds_;
    std::vector<std::uint8_t> data_;
    std::uint32_t arrivals_ = 0;      // blocks seen, good or bad (1-based indices)
    std::uint32_t acknowledged_ = 0;  // blocks stored
    std::uint8_t expected_ = 1;       // number of the next new block
    bool silent_ = false;
    bool refused_ = false;
    bool completed_ = false;
    bool saved_ = false;
};

}  // namespace ctflash::sim
