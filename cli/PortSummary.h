#pragma once
// The table a run on several ports ends with on stderr: for each port its short name, its
// result in words, the image bytes its receiver acknowledged and the time it took; then how
// many completed.
#include <string>
#include <vector>

#include "cli/PortOutcome.h"
#include "text/Catalogue.h"

namespace ctflash {

class PortSummary {
public:
    // The table's lines, each ending in a newline, the columns aligned; in the language of
    // `texts`.
    static std::string Table(const std::vector<PortOutcome>& outcomes, const Catalogue& texts);
};

}  // namespace ctflash
