#pragma once
// A flashing station: one bay per port, each serving one receiver after another until it is
// stopped (Ctrl-C, the window's Stop) or until it has passed its units. After a unit ends,
// however it ended, the bay re-arms: a "C" is a new unit only once the line has been quiet
// for the re-arm gap (every byte received restarts it), so a receiver that reboots into its
// loader and asks again is never flashed twice; the bay says "power the last unit off"
// instead. The first "C" after the start counts at once. A port that goes away (an adapter
// unplugged) is opened again with a growing pause until it is back. One bay's failure never
// stops another.
//
// Every front end runs a station the same way: StationRequestOf (a station file and what
// the command line or the window says over it), Station::Prepare (the image checked and
// pinned, the journal opened, or a refusal with its exit code), Start with the front end's
// sinks, then Stop or Wait. The station counts the units and tells every sink (Tally,
// StationEnded); the journal is its own sink, and a record it could not keep stops the
// station once the units in flight have ended.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "run/AbortForwarder.h"
#include "run/JournalSink.h"
#include "run/PinnedImage.h"
#include "run/RunHost.h"
#include "run/RunSink.h"
#include "run/StationFile.h"
#include "run/UnitIds.h"
#include "text/Catalogue.h"

namespace ctflash::run {

inline constexpr std::chrono::milliseconds DefaultRearmGap{2500};
inline constexpr std::chrono::milliseconds ReopenFirstPause{250};
inline constexpr std::chrono::milliseconds ReopenLongestPause{4000};

// What a front end asks for.
struct StationRequest {
    std::string image;                  // as the user named it
    std::optional<std::string> sha256;  // the digest the image must have
    std::vector<StationBay> bays;
    std::string journal;                // none when empty
    std::chrono::milliseconds rearmGap = DefaultRearmGap;
    std::optional<unsigned> units;      // passed units a bay; none: until stopped
    std::optional<std::string> lang;    // the texts' language; none: the system's
    std::string operatorName;           // who flashes; recorded with each unit
    std::string name;                   // the station's; recorded with each unit
    UnitIdMode unitIds = UnitIdMode::None;     // whether units get ids (run/UnitIds.h)
    std::optional<std::string> unitIdPattern;  // an id must match it whole
};

// What the command line (or a window) says over a station file: each given one wins.
struct StationOverrides {
    std::string image;
    std::vector<std::string> ports;
    std::string journal;
    std::optional<std::chrono::milliseconds> rearmGap;
    std::optional<unsigned> units;
    std::optional<std::string> lang;
    std::optional<std::string> operatorName;
    std::optional<UnitIdMode> unitIds;
};

// `file` may be null (a station from the command line alone).
StationRequest StationRequestOf(const StationFile* file, const StationOverrides& given);

// The bays of a list of ports: labelled with the ports' short names, or their full names when
// two short names are the same.
std::vector<StationBay> BaysOf(const std::vector<std::string>& ports);

// Why a station does not start, and the exit code that says so.
struct StationRefusal {
    Message why;
    int exitCode = ExitUsage;
};

class Station {
public:
    using Prepared = std::variant<std::unique_ptr<Station>, StationRefusal>;

    // Checks the image and pins it (and its digest against the request's), opens the
    // journal. Nothing runs yet.
    static Prepared Prepare(const StationRequest& request, const Catalogue& texts);
    ~Station();  // stops and waits, if it still runs
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    const std::vector<StationBay>& bays() const { return request_.bays; }
    const UnitJob& image() const { return pinned_.job(); }  // the checked copy
    const std::string& journalPath() const { return request_.journal; }

    // Starts every bay; events go to `sinks`, which must outlive Wait. Ctrl-C through
    // `forwarder` stops the station as Stop does.
    void Start(RunSink& sinks, AbortForwarder& forwarder);
    // Idle bays stop; units in flight are aborted. Any thread; returns at once.
    void Stop();
    // Units that reached a receiver and have not ended yet.
    unsigned UnitsInFlight() const;

    // The ids of the units (none when the station binds none). Any thread; every sink hears
    // each change as UnitIds.
    UnitIdMode unitIdMode() const { return request_.unitIds; }
    IdScan GiveUnitId(std::optional<std::size_t> bay, const std::string& id);
    IdScan ConfirmUnitId(std::size_t bay);
    // The bay of `label`, if one has it.
    std::optional<std::size_t> BayLabelled(const std::string& label) const;
    // Waits for every bay's end; tells the sinks StationEnded and returns the same.
    StationEnd Wait();

private:
    struct Bay;

    Station(StationRequest request, const Catalogue& texts);
    void RunBay(std::size_t index);
    bool OpenBayPort(Bay& bay);
    bool WaitForQuietLine(Bay& bay);
    bool AwaitReceiver(Bay& bay);
    UnitOutcome RunNextUnit(Bay& bay, bool asked);
    void CountUnit(Bay& bay, const UnitOutcome& out);
    void AfterUnit(Bay& bay, const UnitOutcome& out);
    bool Stopping() const;
    void StopSoon();  // no new units; those in flight run to their end
    void WatchImage();
    // Sleeps up to `pause`, less when the station stops.
    void Pause(std::chrono::milliseconds pause);

    StationRequest request_;
    const Catalogue& texts_;
    PinnedImage pinned_;
    std::unique_ptr<JournalSink> journal_;
    std::unique_ptr<UnitIdDesk> ids_;
    RunSinks sinks_;
    AbortForwarder* forwarder_ = nullptr;
    std::optional<AbortRegistration> stopOnCtrlC_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};  // stopped, or the journal failed
    mutable std::mutex mutex_;
    std::vector<BayTally> tallies_;
    std::vector<int> lastExit_;  // each bay's worst exit code so far
    // Each bay's exchange while it runs, so that a stop can end it or its wait for a "C".
    struct Current {
        const RunHost* host = nullptr;
        std::atomic<bool>* abort = nullptr;
    };
    std::vector<Current> current_;
    Message journalFailure_;
    std::vector<std::string> notRecorded_;
    bool imageChangeSaid_ = false;
    std::optional<std::pair<std::uintmax_t, std::int64_t>> imageStamp_;
    std::optional<StationEnd> end_;
};

}  // namespace ctflash::run
