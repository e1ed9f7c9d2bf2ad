#pragma once
// The console's sinks of a run's events. Its stdout has three modes:
//  - one port: exactly the window's log lines, one a line (SingleText);
//  - several ports or a station: the same lines, each with its port ("ttyUSB0: ...") or its
//    bay and unit ("left #3: ...") in front (BoardText);
//  - --json: the events only (run::JsonEvents).
// Messages on stderr start with "ctflash-cli: "; progress is drawn on stderr only when it is
// a terminal.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/ProgressBar.h"
#include "cli/ProgressBoard.h"
#include "run/RunSink.h"
#include "text/Catalogue.h"

namespace ctflash {

// One port: the log lines on stdout, the progress bar on stderr, why it did not pass on
// stderr at the end.
class SingleText : public run::RunSink {
public:
    explicit SingleText(const Catalogue& texts);

    void Line(const run::UnitRef&, const Message&, const std::string& text) override;
    void GaugeMax(const run::UnitRef&, std::int32_t max) override;
    void GaugeProgress(const run::UnitRef&, std::int32_t position) override;
    void UnitEnded(const run::UnitRef&, const run::UnitOutcome& outcome) override;
    void Notice(const Message& m) override;

    // Erases the progress bar for good, before a message on stderr.
    void FinishProgress();

private:
    const Catalogue& texts_;
    ProgressBar bar_;
};

// Several ports or a station's bays: one board line each; log lines prefixed.
class BoardText : public run::RunSink {
public:
    enum class Prefix { Port, BayAndUnit };
    // `labels`: the ports' short names or the bays' labels, in their order. With `tally`
    // each line shows its passed and failed units, and a totals line closes the board.
    BoardText(std::vector<std::string> labels, Prefix prefix, bool tally,
              const Catalogue& texts);

    void Line(const run::UnitRef& u, const Message&, const std::string& text) override;
    void GaugeMax(const run::UnitRef& u, std::int32_t max) override;
    void GaugeProgress(const run::UnitRef& u, std::int32_t position) override;
    void Stage(const run::UnitRef& u, ExchangeStage stage) override;
    void UnitEnded(const run::UnitRef& u, const run::UnitOutcome& outcome) override;
    void BayChanged(const run::UnitRef& u, run::BayState state, const Message& why) override;
    void Notice(const Message& m) override;
    // Each bay's bound id (or none) after its counts, the next scan's bay marked.
    void UnitIds(const std::vector<run::BayIdView>& bays) override;
    void Tally(const run::UnitRef& u, const run::BayTally& bay, const run::BayTally& all) override;
    // Erases the board and says the station's totals.
    void StationEnded(const run::StationEnd& end) override;

    // A message on stderr, above the board.
    void Say(const std::string& line);
    // Erases the board for good.
    void Finish();

private:
    std::size_t RowOf(const run::UnitRef& u) const;
    std::string PrefixOf(const run::UnitRef& u) const;
    void ShowTally(std::size_t row, const run::BayTally& bay, const run::BayTally& all);

    const std::vector<std::string> labels_;
    const Prefix prefix_;
    const bool tally_;
    const Catalogue& texts_;
    ProgressBoard board_;
    std::vector<std::string> notes_;   // each row's last word on its ids, said once
};

}  // namespace ctflash
