#pragma once
// A real `ctflash-cli station` against real receivers on pseudo-terminals: the figures of its
// bays when several work at once, of its memory over a long line of units, and of its cost
// while every bay waits for a receiver.
#include <optional>
#include <string>
#include <vector>

#include "bench/Child.h"

namespace ctflash::bench {

struct StationRunSetup {
    std::string cli, sim, work, image;
    int limitMs = 0;  // the whole run; the station is killed after it
};

struct PacedStationFigures {
    // Per bay, each unit's block phase in turn: first byte of its first block to its EOT (s),
    // taken on the line by a LineRelay between the station and the receiver.
    std::vector<std::vector<double>> phases;
    int intactUnits = 0;  // units whose receiver saved the image byte for byte
    ChildEnd tool;
    std::string problem;  // empty, or what went wrong
};

// One station with `bays` bays, each a ctflash-sim receiver line of `units` units paced at
// `baud`; the station stops each bay after `units` passed.
PacedStationFigures RunPacedStation(const StationRunSetup& s, int bays, int units, int baud);

struct StationMemoryFigures {
    int early = 0;                           // the unit after which the first reading was taken
    std::optional<long> rssEarly, hwmEarly;  // VmRSS, VmHWM in KiB after unit `early`
    std::optional<long> rssLast, hwmLast;    // after the last unit
    int unitsEnded = 0;
    int unitsPassed = 0;
    std::string problem;
};

// One station with `bays` unpaced bays, each a receiver line of `unitsPerBay` units with a
// short swap gap (`swapGapMs`, the station re-arming after `rearmGap` seconds), a journal on;
// its memory read from /proc after unit `early` ends and after the last one.
StationMemoryFigures RunStationMemory(const StationRunSetup& s, int bays, int unitsPerBay,
                                      int early, int swapGapMs, const std::string& rearmGap);

struct IdleStationFigures {
    std::optional<double> tickShare;   // utime+stime over the sample, % of one core
    std::optional<double> schedShare;  // the same from the threads' schedstat (ns)
    double seconds = 0;
    std::string problem;
};

// One station with `bays` bays on pseudo-terminals whose far ends never say a word; its
// CPU over `seconds` once every bay waits for its receiver.
IdleStationFigures RunIdleStation(const StationRunSetup& s, int bays, int seconds);

struct StationStartFigures {
    // From the fork of `ctflash-cli station` to its first bay event that the bay waits for a
    // receiver (the station is ready), in seconds.
    std::optional<double> readySeconds;
    // Given a unit id that passed with the image: the station said so when it was scanned.
    bool passedFound = false;
    ChildEnd tool;  // its peak memory over the start and a Ctrl-C right after
    std::string problem;
};

// One station of one bay (a pseudo-terminal that never sends) with the journal at `journal`,
// with unit ids on (`--unit-ids ask`) or off; stopped with Ctrl-C once ready. With
// `passedId`, that id is scanned on its stdin once it is ready, and the station must say that
// it passed before.
StationStartFigures RunStationStart(const StationRunSetup& s, const std::string& journal,
                                    bool unitIds, const std::string& passedId);

}  // namespace ctflash::bench
