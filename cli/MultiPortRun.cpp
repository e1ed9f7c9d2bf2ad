/*
 * Uploads one image through several ports at the same time and reports on them together. Run
 * starts a thread per name, each filling its own row of a shared vector, and waits for them all.
 * Only then does it close the board, print the summary and work out the exit code.
 */
#include "cli/MultiPortRun.h"

#include <cstdio>
#include <thread>

#include "cli/ConsoleSinks.h"
#include "cli/PortSummary.h"
#include "comm/PortListing.h"

namespace ctflash {

MultiPortRun::MultiPortRun(std::vector<std::string> names, run::UnitJob job,
                           run::RunSink& sinks, BoardText* board, AbortForwarder& forwarder,
                           const Catalogue& texts)
    : names_(std::move(names)),
      job_(std::move(job)),
      sinks_(sinks),
      board_(board),
      forwarder_(forwarder),
      texts_(texts) {}

int MultiPortRun::Run() {
    std::vector<PortOutcome> outcomes(names_.size());
    std::vector<std::thread> workers;
    // `row` is captured by value because the loop goes on changing it. The vector has its full
    // size beforehand, so references into it stay valid and no two threads write the same element.
    for (std::size_t row = 0; row < names_.size(); ++row)
        workers.emplace_back([this, row, &outcomes] {
            const run::UnitRef unit{ShortPortName(names_[row]), names_[row], 1};
            run::ConsoleServices services;
            const run::UnitOutcome o = run::RunOnNamedPort(names_[row], unit, job_, services,
                                                           sinks_, forwarder_, texts_);
            PortOutcome& p = outcomes[row];
            p.name = unit.bay;
            p.result = o.result;
            p.bytes = static_cast<std::uint32_t>(o.bytesAcknowledged);
            p.total = static_cast<std::uint32_t>(job_.imageSize);
            p.seconds = std::chrono::duration<double>(o.duration).count();
        });
    for (auto& w : workers) w.join();
    if (board_) board_->Finish();
    const std::string table = PortSummary::Table(outcomes, texts_);
    std::fputs(table.c_str(), stderr);
    std::fflush(stderr);
    // Starts from a pass, which an empty list of names would also return.
    int exit = run::ExitPassed;
    for (const PortOutcome& o : outcomes) exit = run::WorseExit(exit, run::ExitCodeOf(o.result));
    return exit;
}

}  // namespace ctflash
