// A line of units against the real ctflash-cli, one `write` run a unit as a station re-arms:
// every unit saves its own image, the swap gap is quiet and deaf, a fault aimed at one unit
// fails that unit alone, and a unit that asks again at once is flashed twice only when the
// tool does not wait the gap out.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/sim/SimHarness.h"
#include "tests/support/Images.h"
#include "tests/support/TempDir.h"

namespace ctflash::test {
namespace {

constexpr double SwapGapMs = 1500;
constexpr double RequestMs = 1000;  // the receiver's "C" period

// What the test does once a cli run has ended, before the next one.
enum class Then {
    QuietGap,           // reads the line: nothing for the swap gap, bytes sent in it unanswered
    AskAgainThenQuiet,  // reads the line: "C" at once and a second later, then the swap gap
    NextAtOnce,         // starts the next run at once
    End,
};

struct Run {
    std::size_t imageSize;
    int cliExit;
    Then then;
};

struct Saved {
    std::uint32_t unit;
    std::size_t run;     // whose image the unit's file holds
    std::size_t blocks;  // 0: all of it
};

struct LineCase {
    const char* name;
    std::vector<std::string> options;
    std::vector<Run> runs;
    std::vector<Saved> saved;
    std::vector<std::string> ends;  // stderr lines, FILE standing for the --save name
    bool flashedTwice;
    int simExit;
};

std::string PrintName(const testing::TestParamInfo<LineCase>& i) { return i.param.name; }
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// Once the last upload's end, the first byte on the line must wait for the swap gap; a block
// and EOT sent into the gap must find no receiver.
void ExpectQuietGap(const std::string& path) {
    SlaveLine line(path);
    Bytes junk = Block(1, MakeImage(BlockDataSize, 99), 0);
    junk.push_back(EOT);
    line.write(junk);
    Bytes first;
    const double ms = ElapsedMs([&] { first = line.read(1, 4000); });
    EXPECT_EQ(first, Bytes{CrcRequest}) << "the next unit's first byte";
    EXPECT_GT(ms, SwapGapMs - 700);
    EXPECT_LT(ms, SwapGapMs + 800);
}

// The same board asks again at once, "C" a second apart for the swap gap (two of them), then
// the line is quiet for the swap gap before the next unit's "C".
void ExpectAskAgainThenQuiet(const std::string& path) {
    SlaveLine line(path);
    Bytes got;
    std::vector<double> at;
    const auto start = std::chrono::steady_clock::now();
    while (got.size() < 3) {
        const Bytes b = line.read(1, 4000);
        if (b.empty()) break;
        got.push_back(b[0]);
        at.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                               start)
                         .count());
    }
    ASSERT_EQ(got, Bytes(3, CrcRequest));
    EXPECT_LT(at[0], 700) << "not at once";
    EXPECT_NEAR(at[1] - at[0], RequestMs, 300);
    // The rest of the asking time, then the swap gap.
    EXPECT_NEAR(at[2] - at[1], SwapGapMs - RequestMs + SwapGapMs, 600);
}

class SimLine : public testing::TestWithParam<LineCase> {};

TEST_P(SimLine, UnitAfterUnitAgainstTheCli) {
    const LineCase& c = GetParam();
    TempDir dir;
    const std::string save = dir / "got.bin";
    std::vector<Bytes> images;
    for (std::size_t r = 0; r < c.runs.size(); ++r) {
        images.push_back(MakeImage(c.runs[r].imageSize, static_cast<std::uint32_t>(r + 1)));
        WriteFile(dir / ("run" + std::to_string(r) + ".upd"), images.back());
    }
    std::vector<std::string> args{CTFLASH_SIM, "receiver", "--save", save, "--timeout", "20",
                                  "--swap-gap", std::to_string(int(SwapGapMs))};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Process sim(args, true);
    const std::string path = sim.readLine(5000);
    ASSERT_FALSE(path.empty());

    for (std::size_t r = 0; r < c.runs.size(); ++r) {
        SCOPED_TRACE("run " + std::to_string(r + 1));
        const std::string image = dir / ("run" + std::to_string(r) + ".upd");
        Process cli({CTFLASH_CLI, "write", "--port", path, image}, true);
        ASSERT_EQ(cli.wait(30000), c.runs[r].cliExit) << cli.output();
        if (c.runs[r].then == Then::QuietGap) ExpectQuietGap(path);
        if (c.runs[r].then == Then::AskAgainThenQuiet) ExpectAskAgainThenQuiet(path);
    }
    EXPECT_EQ(sim.wait(15000), c.simExit);

    for (const Saved& s : c.saved) {
        SCOPED_TRACE("unit " + std::to_string(s.unit));
        const Bytes& image = images[s.run];
        const Bytes want = s.blocks == 0 ? image
                                         : Bytes(image.begin(),
                                                 image.begin() + s.blocks * BlockDataSize);
        EXPECT_EQ(ReadFile(save + "." + std::to_string(s.unit)), want);
    }
    EXPECT_NE(::access(save.c_str(), F_OK), 0) << "a line saves to FILE.k only";

    const std::string diag = sim.output();
    std::size_t from = 0;
    for (std::string line : c.ends) {
        if (const auto at = line.find("FILE"); at != std::string::npos) line.replace(at, 4, save);
        const auto found = diag.find("ctflash-sim: " + line + "\n", from);
        EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << diag;
        if (found != std::string::npos) from = found;
    }
    EXPECT_EQ(diag.find("flashed twice") != std::string::npos, c.flashedTwice) << diag;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimLine,
    testing::Values(
        LineCase{"ThreeUnitsEachSavedToItsFile",
                 {"--units", "3"},
                 {{3000, 0, Then::QuietGap}, {5000, 0, Then::QuietGap}, {2048, 0, Then::End}},
                 {{1, 0, 0}, {2, 1, 0}, {3, 2, 0}},
                 {"unit 1: completed, saved FILE.1", "unit 2: completed, saved FILE.2",
                  "unit 3: completed, saved FILE.3"},
                 false,
                 0},
        LineCase{"Unit2RefusesBlock3",
                 {"--units", "3", "--unit", "2", "--refuse", "3"},
                 {{3000, 0, Then::QuietGap}, {5000, 1, Then::QuietGap}, {2048, 0, Then::End}},
                 {{1, 0, 0}, {2, 1, 2}, {3, 2, 0}},
                 {"unit 1: completed, saved FILE.1", "unit 2: failed, saved FILE.2",
                  "unit 3: completed, saved FILE.3"},
                 false,
                 1},
        LineCase{"AskingAgainWaitedOut",
                 {"--units", "2", "--ask-again", "1"},
                 {{3000, 0, Then::AskAgainThenQuiet}, {4000, 0, Then::End}},
                 {{1, 0, 0}, {2, 1, 0}},
                 {"unit 1: completed, saved FILE.1", "unit 2: completed, saved FILE.2"},
                 false,
                 0},
        LineCase{"AskingAgainAnsweredAtOnceIsADoubleFlash",
                 {"--units", "2", "--ask-again", "1"},
                 {{3000, 0, Then::NextAtOnce}, {4000, 0, Then::QuietGap}, {2500, 0, Then::End}},
                 {{1, 1, 0}, {2, 2, 0}},
                 {"unit 1: completed, saved FILE.1", "unit 1 flashed twice",
                  "unit 1, flashed again: completed, saved FILE.1",
                  "unit 2: completed, saved FILE.2"},
                 true,
                 1}),
    PrintName);

}  // namespace
}  // namespace ctflash::test
