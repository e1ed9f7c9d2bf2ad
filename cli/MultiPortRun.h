#pragma once
// `ctflash-cli write --port A --port B ... IMAGE`: one upload per port at once, each on its
// own thread through the one run path (its own wait for "C", so receivers can be switched on
// one after another; its own retries, Abort and flash watch). A port that fails never stops
// the others. The events go to the sinks given (the board and its prefixed log lines, or
// the JSON stream; the journal); stderr gets the summary table at the end.
#include <string>
#include <vector>

#include "run/AbortForwarder.h"
#include "run/RunSink.h"
#include "run/RunUnit.h"
#include "text/Catalogue.h"

namespace ctflash {

class BoardText;

class MultiPortRun {
public:
    // `job` names the checked copy every port is sent. `board` (may be null: --json) is the
    // text sink among `sinks`; it is finished before the summary.
    MultiPortRun(std::vector<std::string> names, run::UnitJob job, run::RunSink& sinks,
                 BoardText* board, AbortForwarder& forwarder, const Catalogue& texts);

    // Runs all uploads to their ends; the exit code of the worst (run::WorseExit).
    int Run();

private:
    const std::vector<std::string> names_;
    const run::UnitJob job_;
    run::RunSink& sinks_;
    BoardText* board_;
    AbortForwarder& forwarder_;
    const Catalogue& texts_;
};

}  // namespace ctflash
