#pragma once
// The day's figures (run/JournalSummary.h) as the console prints them on stdout: for a person,
// in the language of the catalogue, totals then aligned tables; or for a script, one JSON
// object with the same figures and no words.
#include <chrono>
#include <optional>
#include <string>

#include "run/JournalSummary.h"
#include "text/Catalogue.h"

namespace ctflash {

// Lines, each ending in a newline.
std::string FiguresText(const run::JournalFigures& figures, const Catalogue& texts);

// One line. `since`: the --since moment, when given (shown in the zone the system is set to).
std::string FiguresJson(const run::JournalFigures& figures,
                        std::optional<std::chrono::system_clock::time_point> since);

}  // namespace ctflash
