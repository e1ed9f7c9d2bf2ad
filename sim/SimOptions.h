#pragma once
// The command line of ctflash-sim:
//   receiver [--link PATH] [--save FILE] [--baud N] [--ack-delay MS] [--nak LIST]
//            [--silent-after N] [--refuse N] [--no-c] [--lines N] [--no-end]
//            [--long-line N] [--timeout SEC]
//   sender IMAGE [--link PATH] [--baud N] [--bad-crc LIST] [--repeat N] [--pause-in N]
//            [--no-eot] [--timeout SEC]
//   mkimage FILE SIZE [--seed N]
//   --help (or nothing) | --version
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ctflash::sim {

enum class SimMode { Receiver, Sender, MkImage, Help, Version };

struct SimOptions {
    SimMode mode = SimMode::Receiver;
    // both peers
    std::string link;
    std::uint32_t baud = 0;  // 0: unpaced
    std::chrono::milliseconds timeout{120'000};  // of no progress
    // receiver
    std::string save;
    std::chrono::milliseconds ackDelay{0};  // every answer held back this long
    std::set<std::uint32_t> nak;  // 1-based arrival indices
    std::optional<std::uint32_t> silentAfter;
    std::optional<std::uint32_t> refuse;  // 1-based arrival index
    bool noC = false;
    std::uint32_t lines = 3;
    bool noEnd = false;
    std::uint32_t longLine = 0;  // bytes of a first report line; 0: none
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
};

// Parses the arguments after the program name. On a usage error returns nothing and sets
// `error` to what is wrong.
std::optional<SimOptions> ParseSimOptions(const std::vector<std::string>& args,
                                          std::string& error);

// The short usage shown with a usage error, and the help that explains every option.
extern const char* const SimUsage;
extern const char* const SimHelp;

}  // namespace ctflash::sim
