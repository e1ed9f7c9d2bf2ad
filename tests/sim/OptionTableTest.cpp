// The command line of ctflash-sim as the parser reads it: each argv gives exactly the options
// expected (every other field at its default) or exactly the usage error expected; and each
// option is taken by its modes only, listed in their usage and explained in the help.
#include <gtest/gtest.h>

#include <functional>

#include "sim/SimOptions.h"
#include "tests/sim/SimHarness.h"

namespace ctflash::test {
namespace {

using sim::SimMode;
using sim::SimOptions;
using sim::UnitFaults;
using std::chrono::milliseconds;

// One argv and its outcome. Rows that expect an error carry an empty function, so expect may be
// called only once error is known to be empty: calling an empty std::function throws.
struct ParseCase {
    std::vector<std::string> args;
    std::function<void(SimOptions&)> expect;  // from the defaults; unused with an error
    std::string error;                        // "" when the args are good
};

// A good row is compared as a whole SimOptions, so an option that also changed a field its row
// does not name fails that row. A bad row must yield no options and exactly the stated text.
TEST(SimOptionTable, EachArgvGivesItsOptionsOrItsUsageError) {
    const ParseCase cases[] = {
        {{"receiver"}, [](SimOptions&) {}, ""},
        {{"receiver", "--link", "/tmp/rx", "--save", "img.bin", "--baud", "115200", "--timeout",
          "30", "--ack-delay", "16", "--nak", "2,5", "--nak", "7", "--silent-after", "0",
          "--refuse", "4", "--no-c", "--lines", "0", "--no-end", "--long-line", "100"},
         [](SimOptions& o) {
             o.link = "/tmp/rx";
             o.save = "img.bin";
             o.baud = 115200;
             o.timeout = std::chrono::seconds(30);
             // In member order. The two --nak options add up to {2, 5, 7}. Zero is a real value
             // for --silent-after and --lines, while --refuse 0 is an error further down.
             o.faults = {milliseconds(16), {2, 5, 7}, 0, 4, true, 0, true, 100};
         },
         ""},
        // Unit 2 refuses block 3, unit 3 asks again at once.
        {{"receiver", "--units", "3", "--save", "img.bin", "--ask-again", "3", "--unit", "2",
          "--refuse", "3"},
         [](SimOptions& o) {
             o.units = 3;
             o.save = "img.bin";
             o.askAgain = {3};
             // Only unit 2 refuses: o.faults keeps its defaults because --refuse comes after
             // --unit.
             o.unitFaults[2].refuse = 3;
         },
         ""},
        // A unit begins from the faults of every unit: --nak adds, the others replace. Line
        // options after --unit are still the line's.
        {{"receiver", "--units", "4", "--nak", "1", "--lines", "5", "--unit", "2", "--nak", "4",
          "--lines", "0", "--swap-gap", "300", "--unit", "3", "--no-c", "--ask-again", "1",
          "--ask-again", "2,4", "--unit", "2", "--ack-delay", "5"},
         [](SimOptions& o) {
             o.units = 4;
             // Given after --unit 2, yet it sets the gap of the whole line.
             o.swapGap = milliseconds(300);
             // Repeated --ask-again options add up as --nak does: 1, then 2 and 4.
             o.askAgain = {1, 2, 4};
             o.faults.nak = {1};
             o.faults.lines = 5;
             // This copy must follow the two lines above: unit 2 starts with the faults given
             // before its --unit, so copied earlier it would lack nak 1.
             o.unitFaults[2] = o.faults;
             o.unitFaults[2].nak = {1, 4};
             o.unitFaults[2].lines = 0;
             // The second --unit 2 returns to the entry made by the first, so nak {1, 4} and 0
             // lines stay beside the new delay.
             o.unitFaults[2].ackDelay = milliseconds(5);
             // Unit 3 starts from the common faults, not from those of unit 2 before it: nak {1}
             // and 5 lines.
             o.unitFaults[3] = o.faults;
             o.unitFaults[3].noC = true;
         },
         ""},
        {{"receiver", "--unit", "1", "--swap-gap", "0", "--units", "1"},
         [](SimOptions& o) {
             // A --unit with no fault after it still gives the unit an entry, here equal to the
             // defaults.
             o.unitFaults[1] = {};
             o.swapGap = milliseconds(0);
         },
         ""},
        {{"sender", "img.upd", "--bad-crc", "1,3", "--repeat", "2", "--pause-in", "1",
          "--no-eot", "--timeout", "86400"},
         [](SimOptions& o) {
             o.mode = SimMode::Sender;
             o.image = "img.upd";
             o.badCrc = {1, 3};
             o.repeat = 2;
             o.pauseIn = 1;
             o.noEot = true;
             // The longest timeout accepted; 86401 is among the errors below.
             o.timeout = std::chrono::seconds(86400);
         },
         ""},
        {{"mkimage", "f.upd", "4096", "--seed", "18446744073709551615"},
         [](SimOptions& o) {
             o.mode = SimMode::MkImage;
             o.file = "f.upd";
             o.size = 4096;
             // The seed takes the full 64-bit range, and this is its last value.
             o.seed = UINT64_MAX;
         },
         ""},
        {{"--help"}, [](SimOptions& o) { o.mode = SimMode::Help; }, ""},
        {{}, [](SimOptions& o) { o.mode = SimMode::Help; }, ""},
        {{"--version"}, [](SimOptions& o) { o.mode = SimMode::Version; }, ""},

        {{"play"}, {}, "unknown mode 'play'"},
        {{"receiver", "--units"}, {}, "option --units needs a value"},
        {{"receiver", "--units", "0"}, {}, "bad value '0' for --units"},
        {{"receiver", "--unit", "0"}, {}, "bad value '0' for --unit"},
        {{"receiver", "--swap-gap", "600001"}, {}, "bad value '600001' for --swap-gap"},
        {{"receiver", "--ask-again", "1,,2"}, {}, "bad value '1,,2' for --ask-again"},
        {{"receiver", "--units", "3", "--unit", "4", "--refuse", "1"}, {},
         "--unit 4 is beyond the line of 3 unit(s) (--units)"},
        {{"receiver", "--ask-again", "2"}, {},
         "--ask-again 2 is beyond the line of 1 unit(s) (--units)"},
        {{"receiver", "--refuse", "0"}, {}, "bad value '0' for --refuse"},
        {{"receiver", "--timeout", "86401"}, {}, "bad value '86401' for --timeout"},
        {{"receiver", "--ack-delay", "60001"}, {}, "bad value '60001' for --ack-delay"},
        {{"receiver", "--baud", "-1"}, {}, "bad value '-1' for --baud"},
        {{"receiver", "--seed", "1"}, {}, "option --seed is not known to receiver"},
        {{"receiver", "extra"}, {}, "receiver takes 0 argument(s), got 1"},
        {{"sender", "img.upd", "--unit", "1"}, {}, "option --unit is not known to sender"},
        {{"sender", "img.upd", "--refuse", "1"}, {}, "option --refuse is not known to sender"},
        {{"sender"}, {}, "sender takes 1 argument(s), got 0"},
        {{"mkimage", "f.upd", "big"}, {}, "bad SIZE 'big'"},
        {{"mkimage", "f.upd", "1", "--units", "2"}, {}, "option --units is not known to mkimage"},
    };
    for (const ParseCase& c : cases) {
        std::string trace;
        for (const std::string& a : c.args) trace += a + " ";
        SCOPED_TRACE(trace);
        std::string error;
        const auto parsed = sim::ParseSimOptions(c.args, error);
        if (!c.error.empty()) {
            EXPECT_FALSE(parsed.has_value());
            EXPECT_EQ(error, c.error);
            continue;
        }
        // Stops here on failure, since parsed is dereferenced below.
        ASSERT_TRUE(parsed.has_value()) << error;
        SimOptions want;
        c.expect(want);
        EXPECT_TRUE(*parsed == want);
    }
}

// Checks what the parsed options answer for a given unit. Save names get the unit number in a line
// of three and stay plain for a single receiver; faults are the unit's own where it has some and
// the common ones elsewhere.
TEST(SimOptionTable, EachUnitSavesToItsOwnFileAndPlaysItsOwnFaults) {
    std::string error;
    const auto line = sim::ParseSimOptions(
        {"receiver", "--units", "3", "--save", "img.bin", "--lines", "1", "--unit", "2",
         "--refuse", "3"},
        error);
    ASSERT_TRUE(line.has_value()) << error;
    EXPECT_EQ(line->savePathOf(1), "img.bin.1");
    EXPECT_EQ(line->savePathOf(3), "img.bin.3");
    // Unit 1 has no --unit of its own, so it gets the common faults.
    EXPECT_EQ(line->faultsOf(1), line->faults);
    EXPECT_EQ(line->faultsOf(2).refuse, 3u);
    // Unit 2 inherits this from the --lines given before --unit.
    EXPECT_EQ(line->faultsOf(2).lines, 1u);
    // The refusal given to unit 2 must not reach the units after it.
    EXPECT_FALSE(line->faultsOf(3).refuse.has_value());
    const auto single = sim::ParseSimOptions({"receiver", "--save", "img.bin"}, error);
    ASSERT_TRUE(single.has_value()) << error;
    EXPECT_EQ(single->savePathOf(1), "img.bin");
}

// One option, a value it accepts, and which of the three modes take it. A null value also decides
// how the option is written in the usage: closed by a bracket at once, or followed by a space and
// its value.
struct ModeTaking {
    const char* option;
    const char* value;  // nullptr: a flag
    bool receiver, sender, mkimage;
};

// The usage of a mode: its lines, from "  ctflash-sim MODE" to the next mode's.
std::string UsageOf(const std::string& mode) {
    const std::string& usage = sim::SimUsage();
    const auto at = usage.find("  ctflash-sim " + mode);
    // The search starts one past at so that it does not find the same line again. For the last
    // mode end is npos, and substr then stops at the end of the text.
    const auto end = usage.find("  ctflash-sim ", at + 1);
    // An unlisted mode gives an empty string; substr at npos would throw.
    return at == std::string::npos ? "" : usage.substr(at, end - at);
}

// Holds the parser, the usage and the help to one table. Every option is tried in all three modes,
// and the parser must accept it exactly where the usage of that mode lists it.
TEST(SimOptionTable, EachOptionIsTakenListedAndExplainedForItsModesOnly) {
    // The values must be good on their own, so that a refusal can only mean the mode does not take
    // the option. Thus --unit and --ask-again use 1: with no --units the line has one unit, and 2
    // would be beyond it.
    const ModeTaking options[] = {
        {"--link", "x", true, true, false},        {"--baud", "9600", true, true, false},
        {"--timeout", "5", true, true, false},     {"--save", "x", true, false, false},
        {"--units", "2", true, false, false},      {"--swap-gap", "10", true, false, false},
        {"--ask-again", "1", true, false, false},  {"--unit", "1", true, false, false},
        {"--ack-delay", "1", true, false, false},  {"--nak", "1", true, false, false},
        {"--silent-after", "1", true, false, false}, {"--refuse", "1", true, false, false},
        {"--no-c", nullptr, true, false, false},   {"--lines", "1", true, false, false},
        {"--no-end", nullptr, true, false, false}, {"--long-line", "1", true, false, false},
        {"--bad-crc", "1", false, true, false},    {"--repeat", "1", false, true, false},
        {"--pause-in", "1", false, true, false},   {"--no-eot", nullptr, false, true, false},
        {"--seed", "1", false, false, true},
    };
    const std::string& help = sim::SimHelp();
    for (const ModeTaking& o : options) {
        SCOPED_TRACE(o.option);
        // An explaining line in the help: the option, its value if any, then a sentence.
        const auto at = help.find(std::string("\n  ") + o.option + " ");
        ASSERT_NE(at, std::string::npos) << "not explained";
        // The match begins at the newline before the option, so the search for the end of the line
        // starts one character later. More than 40 characters leaves room for a sentence after the
        // name and value.
        EXPECT_GT(help.find('\n', at + 1) - at, 40u);
        const std::pair<const char*, bool> modes[] = {
            {"receiver", o.receiver}, {"sender", o.sender}, {"mkimage", o.mkimage}};
        for (const auto& [mode, takes] : modes) {
            SCOPED_TRACE(mode);
            std::vector<std::string> args{mode};
            // The sender needs one argument and mkimage two. Without them the parser would fail
            // over the argument count, whatever the option.
            if (std::string(mode) == "sender") args.push_back("img.upd");
            if (std::string(mode) == "mkimage") args.insert(args.end(), {"f.upd", "100"});
            args.push_back(o.option);
            if (o.value) args.push_back(o.value);
            std::string error;
            EXPECT_EQ(sim::ParseSimOptions(args, error).has_value(), takes) << error;
            // The closing character keeps one name from matching a longer one: "[--unit " is not
            // found in "[--units ". A flag is looked up as "[--no-c]".
            const std::string listed = std::string("[") + o.option + (o.value ? " " : "]");
            EXPECT_EQ(UsageOf(mode).find(listed) != std::string::npos, takes) << UsageOf(mode);
        }
    }
}

// A usage error from the program itself: its words and the usage behind them, nothing else
// (stdout and stderr together), and status 2.
TEST(SimOptionTable, TheProgramSaysItsUsageErrorAndExitsWithTwo) {
    // Both values are good alone; unit 3 in a line of 2 is what gets refused.
    Process merged({CTFLASH_SIM, "receiver", "--units", "2", "--unit", "3", "--refuse", "1"},
                   true);
    EXPECT_EQ(merged.wait(5000), 2);
    // Comparing the whole output also catches a port path or any other line printed before the
    // error.
    EXPECT_EQ(merged.output(),
              "ctflash-sim: --unit 3 is beyond the line of 2 unit(s) (--units)\n" +
                  sim::SimUsage());
}

}  // namespace
}  // namespace ctflash::test
