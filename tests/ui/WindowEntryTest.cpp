// The window's program: --version prints the project's version and ends before any window;
// a command line it cannot take ends it with 2; a journal that does not open ends it with 6
// once its error box is answered, no window shown.
#include <gtest/gtest.h>

#include "ProjectVersion.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace ctflash {
namespace {

TEST(WindowEntryTest, VersionPrintsAndEnds) {
    test::Process app({CTFLASH_APP, "--version"});
    EXPECT_EQ(app.readLine(), std::string("ctflash ") + ProjectVersion);
    EXPECT_EQ(app.wait(5000), 0);
}

TEST(WindowEntryTest, ACommandLineItCannotTakeEndsWith2BeforeAnyWindow) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"--lang", "en", "--journal"}, "ctflash: --journal needs FILE\n"},
        {{"--journal=", "--lang", "en"}, "ctflash: --journal needs FILE\n"},
        {{"--lang", "en", "--journal", "a.csv", "--journal=b.csv"},
         "ctflash: --journal given twice\n"},
        {{"--journal", "--lang", "en"}, "ctflash: --journal needs FILE\n"},
    };
    for (const auto& [args, says] : cases) {
        std::vector<std::string> argv{CTFLASH_APP};
        argv.insert(argv.end(), args.begin(), args.end());
        test::Process app(argv, true);  // no display is needed to get this far
        EXPECT_EQ(app.wait(5000), 2) << says;
        EXPECT_EQ(app.output(), says);
    }
}

// On a display of its own (Xvfb): the box comes up, no window beside it; Enter answers it
// and the program ends with 6.
TEST(WindowEntryTest, AJournalThatDoesNotOpenEndsWith6AfterItsBoxAndNoWindow) {
    const test::TempDir dir;
    test::Process xvfb({"Xvfb", "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten",
                        "tcp"});
    const std::string number = xvfb.readLine(10000);
    ASSERT_FALSE(number.empty()) << "Xvfb gave no display";
    const std::string display = "DISPLAY=:" + number;
    const auto onDisplay = [&display](std::vector<std::string> args) {
        args.insert(args.begin(), {"env", display});
        return args;
    };
    test::Process app(onDisplay({"QT_QPA_PLATFORM=xcb", CTFLASH_APP, "--lang", "en",
                                 "--journal", dir / "missing/units.csv"}));
    test::Process box(onDisplay({"timeout", "10", "xdotool", "search", "--sync",
                                 "--onlyvisible", "--name", "^Ctflash$"}));
    const std::string id = box.readLine(11000);
    ASSERT_FALSE(id.empty()) << "no box came up";
    test::Process window(onDisplay({"xdotool", "search", "--name", "Cheertek"}));
    EXPECT_EQ(window.wait(5000), 1) << "a window came up: " << window.output();
    test::Process enter(onDisplay({"xdotool", "windowfocus", "--sync", id, "key", "Return"}));
    EXPECT_EQ(enter.wait(5000), 0);
    EXPECT_EQ(app.wait(10000), 6);
}

}  // namespace
}  // namespace ctflash
