/*
 * Gives each unit result its word and exit code, picks the graver of two exit codes, and passes
 * run events on to a list of sinks. The forwarding methods call the sinks one after another on the
 * caller's thread; `Record` also gathers their answers into one. `sinks_` is read without a lock,
 * so sinks must be added before several threads report.
 */
#include "run/RunSink.h"

namespace ctflash::run {

const char* ResultWord(UnitResult result) {
    switch (result) {
        case UnitResult::Passed: return "passed";
        case UnitResult::Refused: return "refused";
        case UnitResult::FlashTimeout: return "flash-timeout";
        case UnitResult::PortGone: return "port-gone";
        case UnitResult::LineFailed: return "failed";
        case UnitResult::Aborted: return "aborted";
        case UnitResult::PortBusy: return "port-busy";
        case UnitResult::PortNotOpened: return "port-not-opened";
    }
    // Reached only by a value outside the cases above; it reads the same as LineFailed.
    return "failed";
}

int ExitCodeOf(UnitResult result) {
    switch (result) {
        case UnitResult::Passed: return ExitPassed;
        case UnitResult::Aborted: return ExitAborted;
        case UnitResult::PortBusy:
        case UnitResult::PortNotOpened: return ExitPortNotOpened;
        // A refusal, a flash timeout and a lost port share code 1 with a line failure; only
        // `ResultWord` tells them apart.
        default: return ExitLineFailed;
    }
}

int WorseExit(int a, int b) {
    // Position, not the code's number, decides: for 5 and 1 the ranks are 1 and 2, so 1 wins.
    static constexpr int order[] = {ExitPassed,       ExitAborted,       ExitLineFailed,
                                    ExitPortNotOpened, ExitImageRefused, ExitUsage,
                                    ExitJournalFailed};
    auto rank = [](int code) {
        for (int i = 0; i < static_cast<int>(std::size(order)); ++i)
            if (order[i] == code) return i;
        // A code missing from the table ranks with ExitPassed, so it cannot hide a listed failure.
        return 0;
    };
    return rank(a) >= rank(b) ? a : b;
}

#define CTFLASH_EACH(call) \
    for (RunSink* s : sinks_) s->call

void RunSinks::PortOpened(const UnitRef& u) { CTFLASH_EACH(PortOpened(u)); }
void RunSinks::UnitStarted(const UnitRef& u) { CTFLASH_EACH(UnitStarted(u)); }
void RunSinks::Line(const UnitRef& u, const Message& m, const std::string& text) {
    CTFLASH_EACH(Line(u, m, text));
}
void RunSinks::GaugeMax(const UnitRef& u, std::int32_t max) { CTFLASH_EACH(GaugeMax(u, max)); }
void RunSinks::GaugeProgress(const UnitRef& u, std::int32_t position) {
    CTFLASH_EACH(GaugeProgress(u, position));
}
void RunSinks::Stage(const UnitRef& u, ExchangeStage stage) { CTFLASH_EACH(Stage(u, stage)); }
void RunSinks::UnitEnded(const UnitRef& u, const UnitOutcome& o) { CTFLASH_EACH(UnitEnded(u, o)); }
void RunSinks::BayChanged(const UnitRef& u, BayState state, const Message& why) {
    CTFLASH_EACH(BayChanged(u, state, why));
}

void RunSinks::Notice(const Message& m) { CTFLASH_EACH(Notice(m)); }
void RunSinks::UnitIds(const std::vector<BayIdView>& bays) { CTFLASH_EACH(UnitIds(bays)); }
void RunSinks::Tally(const UnitRef& u, const BayTally& bay, const BayTally& all) {
    CTFLASH_EACH(Tally(u, bay, all));
}
void RunSinks::StationEnded(const StationEnd& end) { CTFLASH_EACH(StationEnded(end)); }

Message RunSinks::Record(const UnitRef& u, const UnitOutcome& o) {
    Message lost;
    for (RunSink* s : sinks_) {
        Message why = s->Record(u, o);
        // Later sinks still get the record after one has failed; only the first reason is kept.
        if (lost.empty()) lost = std::move(why);
    }
    return lost;
}

#undef CTFLASH_EACH

}  // namespace ctflash::run
