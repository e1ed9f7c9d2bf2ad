// The console's progress bar on a terminal of a given width, with the log on the same
// terminal as a person sees it: it never wraps, it gives way to every log line, and nothing of
// it is left when the program has ended.
#include <gtest/gtest.h>

#include "tests/cli/CliFixture.h"
#include "tests/support/Process.h"
#include "tests/support/TerminalScreen.h"

namespace ctflash::test {
namespace {

TEST(ProgressBar, FitsTheTerminalGivesWayToTheLogAndLeavesNothingBehind) {
    TempDir dir;
    constexpr std::size_t ImageSize = 16 * 1024;  // 16 blocks, about 1.5 s at 115200 baud
    WriteFile(dir / "image.upd", MakeImage(ImageSize));
    const std::vector<std::string> log = {
        "Включай ресивер ;)", "Начинаем передавать данные...", "Данные переданы в ОЗУ.",
        "Flash write 1/2",    "Flash write 2/2",               "Завершено."};
    const struct {
        unsigned short columns;
        std::vector<std::string> shown;  // what the bar must have shown at some point
    } cases[] = {
        {100, {"] ", "%", "/16 KiB", "KiB/s", " left"}},
        {40, {"] ", "%", " left"}},
        {30, {"] ", "%", " left"}},  // the longest log line just fits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " columns");
        Process sim({Sim, "receiver", "--baud", "115200", "--lines", "2", "--timeout", "10"});
        const std::string port = sim.readLine();
        ASSERT_FALSE(port.empty());
        int status = -1;
        const std::string stream =
            RunOnTerminal({Cli, "write", "--port", port, dir / "image.upd"}, c.columns, status);
        EXPECT_EQ(status, 0) << stream;
        EXPECT_EQ(sim.wait(10000), 0);

        const Screen screen(stream, c.columns);
        EXPECT_EQ(screen.wraps, 0) << "a line longer than the terminal:\n" << stream;
        EXPECT_EQ(screen.unknown, "");
        // The log lines, one a row, and the cursor on an empty row below them: the bar has
        // neither pushed a line aside nor stayed behind.
        std::vector<std::string> expected = log;
        expected.push_back("");
        EXPECT_EQ(screen.rows, expected) << stream;
        for (const auto& part : c.shown)
            EXPECT_NE(stream.find(part), std::string::npos) << "never shown: " << part;
    }
}

}  // namespace
}  // namespace ctflash::test
