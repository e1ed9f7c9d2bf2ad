#pragma once
// The console's command line: `ports [--verbose]`, `write [--port NAME]... [--force] IMAGE`,
// `read [--port NAME] IMAGE`, `info IMAGE`, `station --port NAME... [--units N]
// [--rearm-gap SECONDS] IMAGE` or `station [options] FILE.toml`, `journal [--since TIME]
// [--json] FILE...`, `--version`, `--help` (also after a command); `--journal FILE` and
// `--json` with write, read and station; `--lang CODE` anywhere.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "run/UnitIds.h"

namespace ctflash {

struct CommandLine {
    enum class Verb { Ports, Write, Read, Info, Station, Journal, Help, Version };
    Verb verb = Verb::Help;
    // The ports named, in order; none: the first listed port. `write` takes several (one
    // upload on each), `read` one; `station` one a bay, in bay order (no default there).
    std::vector<std::string> ports;
    // write --port any: the first port whose receiver asks, among `ports` when others are
    // named, else among all listed ports.
    bool anyPort = false;
    std::string image;
    bool force = false;    // write: send an image that fails the check
    bool verbose = false;  // ports: try each port's low-latency mode
    std::string helpFor;   // Help: the command asked about; empty for all of them
    std::string journal;   // --journal FILE: write, read, station
    // --json: write, read, station (JSON Lines events on stdout); journal (one JSON object)
    bool json = false;
    std::string unitId;    // --unit-id ID: write, read; kept in the unit's record
    std::optional<std::string> operatorName;  // --operator NAME: write, read, station
    std::optional<run::UnitIdMode> unitIds;    // --unit-ids ask|required: station
    // station --units N, N >= 1: each bay stops once N units have passed there.
    std::optional<unsigned> units;
    // station --rearm-gap SECONDS, decimals allowed (0.3), above 0 and at most 600.
    std::optional<std::chrono::milliseconds> rearmGap;
    // station FILE.toml: the positional argument ends in ".toml" (any case); `image` is then
    // left empty.
    std::string stationFile;
    // journal FILE...: the journals to read, in the order given.
    std::vector<std::string> files;
    // journal --since TIME: only the units that started at or after it.
    std::optional<std::chrono::system_clock::time_point> since;
};

// `--lang CODE` or `--lang=CODE`, anywhere before a "--": taken out of `args`, so that the
// language is known before anything else is read. The code named last; empty when none is.
// Throws UsageError when CODE is missing or names no language there are texts for.
std::string TakeLanguageOption(std::vector<std::string>& args);

// Throws UsageError with a one-line reason on a usage error.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The usage text, one command a line.
const char* UsageText();

// The help of one command ("write", "read", "info", "ports", "station", "journal"); the usage
// text for any other.
std::string HelpText(const std::string& command);

}  // namespace ctflash
