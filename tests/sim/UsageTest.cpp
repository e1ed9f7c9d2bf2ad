// What ctflash-sim tells a person who runs it without knowing it yet.
#include <gtest/gtest.h>

#include "ProjectVersion.h"
#include "tests/sim/SimHarness.h"

namespace ctflash::test {
namespace {

// The whole output is compared, so an extra line or a missing newline fails as well.
TEST(SimUsage, VersionNamesTheProjectVersion) {
    Process sim({CTFLASH_SIM, "--version"});
    EXPECT_EQ(sim.wait(5000), 0);
    EXPECT_EQ(sim.output(), std::string("ctflash-sim ") + ProjectVersion + "\n");
}

TEST(SimUsage, WithoutArgumentsOrWithHelpEveryOptionIsExplained) {
    const char* const options[] = {"--link", "--baud",  "--timeout", "--save",     "--ack-delay",
                                   "--nak",  "--silent-after",       "--refuse",   "--no-c",
                                   "--lines", "--no-end", "--bad-crc", "--repeat", "--pause-in",
                                   "--no-eot", "--seed"};
    // A run without arguments counts as a request for help, not as an error, so it too must exit
    // with 0.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{CTFLASH_SIM},
          std::vector<std::string>{CTFLASH_SIM, "--help"}}) {
        SCOPED_TRACE(args.size() == 1 ? "no arguments" : "--help");
        Process sim(args);
        EXPECT_EQ(sim.wait(5000), 0);
        const std::string help = sim.output();
        // The option must open an indented line and be followed by a space; a mention inside
        // another sentence does not count.
        for (const std::string option : options) {
            // An explaining line: the option, its value if any, and then a sentence.
            const auto at = help.find("\n  " + option + " ");
            ASSERT_NE(at, std::string::npos) << option << " is not explained";
            // The match begins at the newline before the option, so the search starts one past it.
            // If no newline follows, end is npos and substr takes the rest.
            const auto end = help.find('\n', at + 1);
            const std::string line = help.substr(at + 1, end - at - 1);
            // "  --silent-after" alone has 16 characters, so at least 15 more must follow it.
            EXPECT_GT(line.size(), 30u) << line;
        }
    }
}

}  // namespace
}  // namespace ctflash::test
