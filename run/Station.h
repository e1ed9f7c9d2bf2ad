#pragma once
// A flashing station: one bay per port, each serving one receiver after another until
// Ctrl-C or until it has passed its units. After a unit ends, however it ended, the bay
// re-arms: a "C" is a new unit only once the line has been quiet for the re-arm gap (every
// byte received restarts it), so a receiver that reboots into its loader and asks again is
// never flashed twice; the bay says "power the last unit off" instead. The first "C" after
// the start counts at once. A port that goes away (an adapter unplugged) is opened again
// with a growing pause until it is back. One bay's failure never stops another.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "run/AbortForwarder.h"
#include "run/JournalSink.h"
#include "run/RunHost.h"
#include "run/RunSink.h"
#include "run/StationFile.h"
#include "text/Catalogue.h"

namespace ctflash::run {

inline constexpr std::chrono::milliseconds DefaultRearmGap{2500};
inline constexpr std::chrono::milliseconds ReopenFirstPause{250};
inline constexpr std::chrono::milliseconds ReopenLongestPause{4000};

struct StationSetup {
    std::vector<StationBay> bays;
    std::string image;        // as the user named it (journal, change watch)
    std::string uploadFile;   // the checked copy every unit is sent
    std::uint64_t imageSize = 0;
    std::string imageSha256;  // of the checked copy
    std::optional<unsigned> units;  // passed units a bay; none: until Ctrl-C
    std::chrono::milliseconds rearmGap = DefaultRearmGap;
};

struct BayTally {
    unsigned passed = 0;
    unsigned failed = 0;
};

class Station {
public:
    // `journal` may be null. Ctrl-C comes through `forwarder`.
    Station(StationSetup setup, RunSink& sinks, AbortForwarder& forwarder,
            const Catalogue& texts, JournalSink* journal);

    // Runs every bay to its end; the exit code of the table (RunSink.h).
    int Run();

    std::vector<BayTally> Tallies() const;

private:
    void RunBay(std::size_t index);
    bool Stopping() const;
    void StopSoon();
    void WatchImage();
    // Sleeps up to `pause`, less when the station stops.
    void Pause(std::chrono::milliseconds pause);

    StationSetup setup_;
    RunSink& sinks_;
    AbortForwarder& forwarder_;
    const Catalogue& texts_;
    JournalSink* journal_;
    std::atomic<bool> stop_{false};  // Ctrl-C, or the journal failed
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<BayTally> tallies_;
    std::vector<int> lastExit_;  // each bay's worst exit code so far
    // Each bay's exchange while it runs, so that a stop can end the waits for a "C".
    struct Current {
        const RunHost* host = nullptr;
        std::atomic<bool>* abort = nullptr;
    };
    std::vector<Current> current_;
    bool imageChangeSaid_ = false;
    std::optional<std::pair<std::uintmax_t, std::int64_t>> imageStamp_;
};

}  // namespace ctflash::run
