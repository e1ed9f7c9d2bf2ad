// ctflash-cli's own failures: usage errors (status 2), a port that does not open and an
// image that cannot be read (status 1, a message that says why, nothing on stdout).
#include <gtest/gtest.h>
#include <sys/file.h>

#include "tests/cli/CliFixture.h"
#include "tests/support/Process.h"
#include "tests/support/PtyPair.h"

namespace ctflash::test {
namespace {

struct UsageCase {
    std::vector<std::string> args;
    std::string says;
};

TEST(CommandLine, UsageErrorsExitWith2AndShowTheUsage) {
    const std::vector<UsageCase> cases{
        {{}, "no command given"},
        {{"flash", "x.upd"}, "unknown command 'flash'"},
        {{"write"}, "needs an IMAGE"},
        {{"read", "--port"}, "--port needs a NAME"},
        {{"write", "--speed", "9600", "x.upd"}, "unknown option '--speed'"},
        {{"read", "a.upd", "b.upd"}, "more than one IMAGE"},
        {{"ports", "extra"}, "takes no arguments but --verbose"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{Cli};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Process cli(argv, /*mergeStderr=*/true);
        EXPECT_EQ(cli.wait(5000), 2) << c.says;
        EXPECT_NE(cli.output().find(c.says), std::string::npos) << cli.output();
        EXPECT_NE(cli.output().find("usage: ctflash-cli"), std::string::npos) << c.says;
    }
}

TEST(CommandLine, FailuresBeforeTheExchangeSayWhyAndExitWith1) {
    TempDir dir;
    PtyPair held;
    const int lock = ::open(held.slavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    PtyPair free;
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"write", "--port", "/dev/ctflash-no-such-port", dir / "x.upd"},
         "cannot open the port /dev/ctflash-no-such-port: no such device"},
        {{"read", "--port=" + held.slavePath(), dir / "x.upd"},
         "cannot open the port " + held.slavePath() + ": busy"},
        {{"write", "--port", free.slavePath(), dir / "missing.upd"},
         "cannot open the image file '" + (dir / "missing.upd") + "'"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{Cli};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Process cli(argv, /*mergeStderr=*/true);
        EXPECT_EQ(cli.wait(5000), 1) << c.says;
        EXPECT_EQ(cli.output().rfind("ctflash-cli: " + c.says, 0), 0u) << cli.output();
        EXPECT_TRUE(held.read(1, 50).empty());
        EXPECT_TRUE(free.read(1, 50).empty());
    }
    ::close(lock);
}

}  // namespace
}  // namespace ctflash::test
