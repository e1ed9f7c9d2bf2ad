#pragma once
// A line of receivers, as a flashing station that re-arms for the next one sees it: unit
// after unit plays a fresh receiver on the same pseudo-terminal, with a quiet swap gap
// between two units. A unit of --ask-again, once flashed, asks with "C" again at once, as a
// receiver that reboots into its loader; a block start then means the station flashed the
// same board twice.
#include <cstdint>
#include <optional>

#include "sim/PtyEndpoint.h"
#include "sim/SimOptions.h"

namespace ctflash::sim {

class ReceiverLine {
public:
    ReceiverLine(PtyEndpoint& port, const SimOptions& options);

    // Plays every unit; 0 when every unit's upload completed (its image saved, with --save)
    // and no unit was flashed twice, else 1. A stop request ends the line at once.
    int run();

private:
    struct UnitEnd {
        bool completed;  // the end byte came back
        bool saved;      // nothing to save counts as saved
    };
    // One upload into unit `unit`, and its line on stderr.
    UnitEnd playUnit(std::uint32_t unit, std::optional<std::uint8_t> blockStart);
    // "C" at once and once a second for the swap gap; the block start that came, if any.
    std::optional<std::uint8_t> askAgain();
    // The swap gap: nothing sent, everything received dropped.
    void stayQuiet();

    PtyEndpoint& port_;
    const SimOptions& opt_;
};

}  // namespace ctflash::sim
