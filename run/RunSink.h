#pragma once
// What a run reports, and who takes it. A run does not print: it reports events (a log line
// as its message and text, the gauge, the stage, the end of a unit), and each output (the
// console's text, the board, the JSON stream, the journal, the window) is a sink of them.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "protocol/ExchangeHost.h"
#include "run/UnitRecord.h"
#include "text/Message.h"

namespace ctflash::run {

// Which unit an event is about. `unit` counts the units of a bay from 1; before a unit has
// begun it is the number the next one will get.
struct UnitRef {
    std::string bay;   // the bay's label; the port's short name outside a station
    std::string port;  // the port's name as given
    std::uint32_t unit = 1;
};

// The exit codes of ctflash-cli, one table for every command.
inline constexpr int ExitPassed = 0;        // every unit passed
inline constexpr int ExitLineFailed = 1;    // a unit failed on the line
inline constexpr int ExitUsage = 2;         // the command line is wrong
inline constexpr int ExitImageRefused = 3;  // the image failed its check or its pinned hash
inline constexpr int ExitPortNotOpened = 4; // a port could not be opened
inline constexpr int ExitAborted = 5;       // Ctrl-C cut a unit short
inline constexpr int ExitJournalFailed = 6; // the journal could not be written

// Which of two exit codes a run on several ports or bays ends with: the one that asks the
// most of the person who reads it. 6 (records lost), 2 (the command line is wrong), 3 then
// 4 (nothing could run as asked), then 1 (a unit failed), then 5 (Ctrl-C cut a unit), then 0.
int WorseExit(int a, int b);

// A unit's record and what a person is told of it.
struct UnitOutcome : UnitRecord {
    Message why;           // why it did not pass, for a person; empty when it passed
    bool started = false;  // it reached a receiver (write: a "C" was answered)
    Message recordLost;    // why its record was not kept (the journal failed); empty when kept
};

// A bay's units so far, or a station's.
struct BayTally {
    unsigned passed = 0;
    unsigned failed = 0;
};

// How a station ended: its exit code, its totals, and the units its journal did not keep.
struct StationEnd {
    int exitCode = 0;
    BayTally totals;
    Message journalFailure;                // why the journal stopped; empty when it did not
    std::vector<std::string> notRecorded;  // "left #3", in the order they ended
};

// What a station's bay is doing between units.
enum class BayState {
    WaitingForReceiver,  // armed: the next "C" is a new unit
    WaitingForLastUnit,  // the last unit still talks: power it off
    PortMissing,         // the port is gone or does not open; tried again
    WaitingForUnitId,    // the receiver asks, and is answered once its unit's id is given
};

// What one bay shows of its ids.
struct BayIdView {
    std::string bound;      // the id of the bay's next unit; empty when none
    std::string toConfirm;  // passed before with this image: bound only once confirmed
    std::string flashing;   // the id of the unit on the bay now; empty when none
    Message note;           // the last word on this bay's ids, for a person; may be empty
    bool next = false;      // an id given without a bay goes here: it has waited longest
    bool held = false;      // a receiver asks and is not answered until an id is given
};


class RunSink {
public:
    virtual ~RunSink() = default;
    // Every call may come from any bay's thread; a sink that keeps state locks it.
    virtual void PortOpened(const UnitRef&) {}
    virtual void UnitStarted(const UnitRef&) {}
    virtual void Line(const UnitRef&, const Message&, const std::string& /*text*/) {}
    virtual void GaugeMax(const UnitRef&, std::int32_t) {}
    virtual void GaugeProgress(const UnitRef&, std::int32_t) {}
    virtual void Stage(const UnitRef&, ExchangeStage) {}
    // Keeps the unit's record (the journal); says why when it could not. Comes before
    // UnitEnded.
    virtual Message Record(const UnitRef&, const UnitOutcome&) { return {}; }
    virtual void UnitEnded(const UnitRef&, const UnitOutcome&) {}
    virtual void BayChanged(const UnitRef&, BayState, const Message& why) { (void)why; }
    // Something a person must know that belongs to no unit (the image changed on disk).
    virtual void Notice(const Message&) {}
    // A station that binds ids to its units: every bay's ids after any change.
    virtual void UnitIds(const std::vector<BayIdView>&) {}
    // A station's counts after a unit it counted: the bay's and all bays' together.
    virtual void Tally(const UnitRef&, const BayTally& /*bay*/, const BayTally& /*all*/) {}
    // The station's last event.
    virtual void StationEnded(const StationEnd&) {}
};

// Hands every event to each sink in turn, in the order they were added.
class RunSinks : public RunSink {
public:
    RunSinks() = default;
    RunSinks(std::initializer_list<RunSink*> sinks) : sinks_(sinks) {}
    void Add(RunSink& sink) { sinks_.push_back(&sink); }

    void PortOpened(const UnitRef& u) override;
    void UnitStarted(const UnitRef& u) override;
    void Line(const UnitRef& u, const Message& m, const std::string& text) override;
    void GaugeMax(const UnitRef& u, std::int32_t max) override;
    void GaugeProgress(const UnitRef& u, std::int32_t position) override;
    void Stage(const UnitRef& u, ExchangeStage stage) override;
    // The first sink's reason that did not keep it; empty when all kept it.
    Message Record(const UnitRef& u, const UnitOutcome& o) override;
    void UnitEnded(const UnitRef& u, const UnitOutcome& o) override;
    void BayChanged(const UnitRef& u, BayState state, const Message& why) override;
    void Notice(const Message& m) override;
    void UnitIds(const std::vector<BayIdView>& bays) override;
    void Tally(const UnitRef& u, const BayTally& bay, const BayTally& all) override;
    void StationEnded(const StationEnd& end) override;

private:
    std::vector<RunSink*> sinks_;
};

}  // namespace ctflash::run
