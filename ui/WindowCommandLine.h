#pragma once
// The window's command line, read the same way by each face's entry: --version alone,
// --lang CODE, --journal FILE, --station [FILE.toml] (the station window, on a station file). Anything else is ignored, as a window started from a file
// manager may be handed arguments it has no use for.
#include <string>
#include <vector>

#include "text/Message.h"

namespace ctflash {

struct WindowCommandLine {
    bool version = false;  // `--version` and nothing else
    std::string language;  // the language to speak: --lang's, else the system's
    bool languageNamed = false;  // --lang named it (it wins over a station file's)
    std::string journal;   // --journal FILE; empty: no journal
    bool station = false;     // --station: the station window
    std::string stationFile;  // the station file after --station; empty: an empty set-up
    Message problem;       // what is wrong with the line (exit 2); empty when nothing
};

// `args` without the program's own name. --lang CODE or --lang=CODE, --journal FILE or
// --journal=FILE.
WindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& args);

}  // namespace ctflash
