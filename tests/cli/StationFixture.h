#pragma once
// What the station's console tests share: ctflash-cli station with its stderr in a file, its
// stdout and its per-unit lines, the JSON events as jq reads them; the lines of receivers and
// the journal as real readers read it are tests/support/StationLines.h, shared with the
// station window's tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/CliFixture.h"
#include "tests/support/Process.h"
#include "tests/support/StationLines.h"

namespace ctflash::test::station {

inline std::vector<std::string> Station(std::vector<std::string> args, const std::string& errFile) {
    args.insert(args.begin(), {Cli, "station"});
    return ErrTo(args, errFile);
}

// Reads stdout until a line holds `text`; false when none comes.
inline bool OutSays(Process& p, const std::string& text, int timeoutMs = 15000) {
    for (;;) {
        const std::string line = p.readLine(timeoutMs);
        if (line.empty()) return false;
        if (line.find(text) != std::string::npos) return true;
    }
}

// The per-unit lines a station says on stderr (English).
struct UnitEnd {
    std::string bay;
    unsigned unit;
    bool pass;
    double seconds;
};

inline std::vector<UnitEnd> UnitEnds(const std::string& err) {
    static const std::regex line(
        R"(^ctflash-cli: (.+) #([0-9]+): (PASS|FAIL: .*), ([0-9]+\.[0-9]) s$)");
    std::vector<UnitEnd> ends;
    for (const std::string& l : Lines(err)) {
        std::smatch m;
        if (std::regex_match(l, m, line))
            ends.push_back(
                {m[1], static_cast<unsigned>(std::stoul(m[2])), m[3] == "PASS", std::stod(m[4])});
    }
    return ends;
}

// The output lines of jq's `filter` on `text` (written to `file` first).
inline std::vector<std::string> Jq(const std::string& text, const std::string& filter,
                                   const std::string& file) {
    WriteFile(file, text);
    Process jq({"jq", "-r", "-c", filter, file});
    EXPECT_EQ(jq.wait(10000), 0) << "jq " << filter;
    return Lines(jq.output());
}

}  // namespace ctflash::test::station
