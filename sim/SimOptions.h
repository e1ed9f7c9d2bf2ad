#pragma once
// The command line of ctflash-sim:
//   receiver [--link PATH] [--baud N] [--timeout SEC] [--save FILE] [--units N]
//            [--swap-gap MS] [--ask-again LIST] [--unit K] [--ack-delay MS] [--nak LIST]
//            [--silent-after N] [--refuse N] [--no-c] [--lines N] [--no-end] [--long-line N]
//   sender IMAGE [--link PATH] [--baud N] [--timeout SEC] [--bad-crc LIST] [--repeat N]
//            [--pause-in N] [--no-eot]
//   mkimage FILE SIZE [--seed N]
//   --help (or nothing) | --version
// Every option is one row of one table in SimOptions.cpp; the parser, the usage and the help
// are read from it.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ctflash::sim {

enum class SimMode { Receiver, Sender, MkImage, Help, Version };

// What a receiver does wrong on purpose: for every unit of a line, or after --unit K for
// unit K alone.
struct UnitFaults {
    std::chrono::milliseconds ackDelay{0};  // every answer held back this long
    std::set<std::uint32_t> nak;  // 1-based arrival indices
    std::optional<std::uint32_t> silentAfter;
    std::optional<std::uint32_t> refuse;  // 1-based arrival index
    bool noC = false;
    std::uint32_t lines = 3;
    bool noEnd = false;
    std::uint32_t longLine = 0;  // bytes of a first report line; 0: none

    bool operator==(const UnitFaults&) const = default;
};

struct SimOptions {
    SimMode mode = SimMode::Receiver;
    // both peers
    std::string link;
    std::uint32_t baud = 0;  // 0: unpaced
    std::chrono::milliseconds timeout{120'000};  // of no progress
    // receiver: a line of units, one after another
    std::string save;
    std::uint32_t units = 1;
    std::chrono::milliseconds swapGap{1500};
    std::set<std::uint32_t> askAgain;  // 1-based units
    UnitFaults faults;  // of every unit
    std::map<std::uint32_t, UnitFaults> unitFaults;  // a unit's own, begun from `faults`
    // sender
    std::string image;
    std::set<std::uint32_t> badCrc;  // 1-based block indices
    std::optional<std::uint32_t> repeat;
    std::optional<std::uint32_t> pauseIn;
    bool noEot = false;
    // mkimage
    std::string file;
    std::uint64_t size = 0;
    std::uint64_t seed = 1;

    // The faults unit `unit` (1-based) plays.
    const UnitFaults& faultsOf(std::uint32_t unit) const;
    // Where unit `unit` saves its image: FILE alone, FILE.k in a line of several; "" without
    // --save.
    std::string savePathOf(std::uint32_t unit) const;

    bool operator==(const SimOptions&) const = default;
};

// Parses the arguments after the program name. On a usage error returns nothing and sets
// `error` to what is wrong.
std::optional<SimOptions> ParseSimOptions(const std::vector<std::string>& args,
                                          std::string& error);

// The short usage shown with a usage error, and the help that explains every option.
const std::string& SimUsage();
const std::string& SimHelp();

}  // namespace ctflash::sim
