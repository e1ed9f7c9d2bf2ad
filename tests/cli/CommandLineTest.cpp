// ctflash-cli's own failures: usage errors (status 2), a port that does not open and an
// image that cannot be read or fails its check (status 1, a message that says why, nothing
// on stdout); `info`, `--version` and the help texts; the port given back at the end.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "ProjectVersion.h"

#include "tests/cli/CliFixture.h"
#include "tests/support/Process.h"
#include "tests/support/PtyPair.h"

namespace ctflash::test {
namespace {

struct UsageCase {
    std::vector<std::string> args;
    std::string says;
};

// In English (--lang comes last, after the error it names the language of).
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
        argv.insert(argv.end(), {"--lang", "en"});
        Process cli(argv, /*mergeStderr=*/true);
        EXPECT_EQ(cli.wait(5000), 2) << c.says;
        EXPECT_NE(cli.output().find(c.says), std::string::npos) << cli.output();
        EXPECT_NE(cli.output().find("usage: ctflash-cli"), std::string::npos) << c.says;
    }
}

TEST(CommandLine, FailuresBeforeTheExchangeSayWhyAndExitWith1) {
    TempDir dir;
    WriteFile(dir / "x.upd", MakeImage(3000));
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
        Process cli(InLocale("en_US.UTF-8", argv), /*mergeStderr=*/true);
        EXPECT_EQ(cli.wait(5000), 1) << c.says;
        EXPECT_EQ(cli.output().rfind("ctflash-cli: " + c.says, 0), 0u) << cli.output();
        EXPECT_TRUE(held.read(1, 50).empty());
        EXPECT_TRUE(free.read(1, 50).empty());
    }
    ::close(lock);
}

// An image whose size is not its stated length + 12 is refused before the port is even
// looked at, so the message is about the image although the port is wrong too.
TEST(ImageCheck, AWrongImageIsRefusedBeforeThePortAndNamesBothLengths) {
    TempDir dir;
    Bytes cut = MakeImage(3000);
    cut.pop_back();
    WriteFile(dir / "cut.upd", cut);
    WriteFile(dir / "short.upd", MakeImage(5));
    std::filesystem::create_directory(dir / "folder.upd");
    const struct {
        std::string image;
        std::string says;
    } cases[] = {
        {dir / "cut.upd", "refused: the image file '" + (dir / "cut.upd") +
                              "' is 2999 bytes, but its header states 2988 + 12 = 3000 bytes"},
        {dir / "short.upd", "refused: the image file '" + (dir / "short.upd") +
                                "' is 5 bytes, shorter than the 12-byte header"},
        {dir / "folder.upd", "'" + (dir / "folder.upd") + "' is a folder, not an image file"},
    };
    for (const auto& c : cases) {
        Process cli({Cli, "--lang", "en", "write", "--port", "/dev/ctflash-no-such-port", c.image},
                    /*mergeStderr=*/true);
        EXPECT_EQ(cli.wait(5000), 1) << c.says;
        EXPECT_EQ(cli.output().rfind("ctflash-cli: " + c.says, 0), 0u) << cli.output();
        EXPECT_EQ(cli.output().find("port"), std::string::npos) << cli.output();
    }
}

TEST(ImageCheck, InfoPrintsSizeStatedLengthAndAgreement) {
    TempDir dir;
    WriteFile(dir / "good.upd", MakeImage(3000));
    Bytes cut = MakeImage(3000);
    cut.resize(2048);
    WriteFile(dir / "cut.upd", cut);
    WriteFile(dir / "short.upd", MakeImage(5));
    const struct {
        std::string lang;
        std::string image;
        int exitCode;
        std::vector<std::string> out;
    } cases[] = {
        {"en", dir / "good.upd", 0,
         {"size: 3000 bytes", "stated length: 2988 bytes (0BAC hex), so the image should be "
                              "3000 bytes", "agrees: yes"}},
        {"en", dir / "cut.upd", 1,
         {"size: 2048 bytes", "stated length: 2988 bytes (0BAC hex), so the image should be "
                              "3000 bytes", "agrees: no"}},
        {"en", dir / "short.upd", 1,
         {"size: 5 bytes", "stated length: none (shorter than the 12-byte header)",
          "agrees: no"}},
        {"en", dir / "missing.upd", 1, {}},
        {"ru", dir / "cut.upd", 1,
         {"размер: 2048 байт", "заявленная длина: 2988 байт (0BAC в шестнадцатеричном виде), "
                               "значит, в образе должно быть 3000 байт", "совпадает: нет"}},
    };
    for (const auto& c : cases) {
        Process cli({Cli, "info", "--lang", c.lang, c.image});
        EXPECT_EQ(cli.wait(5000), c.exitCode) << c.image;
        EXPECT_EQ(Lines(cli.output()), c.out) << c.image;
    }
}

TEST(CommandLine, VersionAndHelpOfEachCommandExitWith0) {
    const struct {
        std::vector<std::string> args;
        std::string starts;
    } cases[] = {
        {{"--version"}, std::string("ctflash-cli ") + ProjectVersion + "\n"},
        {{"--help"}, "usage: ctflash-cli ports [--verbose]\n"},
        {{"ports", "--help"}, "usage: ctflash-cli ports [--verbose]\n"},
        {{"write", "--help"}, "usage: ctflash-cli write [--port NAME]... [--force] IMAGE\n"},
        {{"read", "--port", "x", "--help"}, "usage: ctflash-cli read [--port NAME] IMAGE\n"},
        {{"info", "-h"}, "usage: ctflash-cli info IMAGE\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{Cli};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Process cli(argv, /*mergeStderr=*/true);
        EXPECT_EQ(cli.wait(5000), 0) << c.starts;
        EXPECT_EQ(cli.output().rfind(c.starts, 0), 0u) << cli.output();
    }
}

// The port's exclusive mode must not outlive a run: a pty keeps it while its master lives,
// and another user's next run would find the port busy. The probe is opened before the run:
// once the flag is set, an open by anyone but root is refused with EBUSY, so the test runs
// the same for root and for any other user.
TEST(PortAtTheEnd, IsNoLongerExclusiveOnceTheRunEnds) {
    TempDir dir;
    WriteFile(dir / "image.upd", MakeImage(3000));
    PtyPair pty;
    const int probe = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(probe, 0) << std::strerror(errno);
    Process cli({Cli, "write", "--port", pty.slavePath(), dir / "image.upd"});
    ASSERT_FALSE(cli.readLine().empty());  // the port is open
    int exclusive = 0;
    ASSERT_EQ(::ioctl(probe, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    cli.signal(SIGINT);
    EXPECT_EQ(cli.wait(5000), 1);
    ASSERT_EQ(::ioctl(probe, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    // As the next run meets it (root would be let in even with the flag left set).
    const int next = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(next, 0) << std::strerror(errno);
    if (next >= 0) ::close(next);
    ::close(probe);
}

}  // namespace
}  // namespace ctflash::test
