// The console's progress bar on a terminal of a given width, with the log on the same
// terminal as a person sees it: it never wraps, it gives way to every log line, and nothing of
// it is left when the program has ended.
#include <gtest/gtest.h>

#include <regex>

#include "tests/cli/CliFixture.h"
#include "tests/support/Process.h"
#include "tests/support/TerminalScreen.h"

namespace ctflash::test {
namespace {

// The bar as drawn each time: "[####      ] 40% ..." after a carriage return.
struct BarFrame {
    int filled;
    int cells;
    int percent;
};

std::vector<BarFrame> BarFrames(const std::string& stream) {
    static const std::regex frame("\r\\[(#*)( *)\\] ([0-9]+)%");
    std::vector<BarFrame> frames;
    for (std::sregex_iterator it(stream.begin(), stream.end(), frame), end; it != end; ++it) {
        const int filled = static_cast<int>((*it)[1].length());
        frames.push_back({filled, filled + static_cast<int>((*it)[2].length()),
                          std::stoi((*it)[3].str())});
    }
    return frames;
}

// The bar moves with the upload: from 0 % through values between to a full bar at 100 %,
// never back, and its filled cells tell the same share as its percentage.
void ExpectBarFollowsTheUpload(const std::string& stream) {
    const std::vector<BarFrame> frames = BarFrames(stream);
    ASSERT_GE(frames.size(), 3u) << stream;
    EXPECT_EQ(frames.front().percent, 0);
    EXPECT_EQ(frames.back().percent, 100);
    EXPECT_EQ(frames.back().filled, frames.back().cells) << "the bar is not full at the end";
    int between = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const BarFrame& f = frames[i];
        if (i > 0) {
            EXPECT_GE(f.percent, frames[i - 1].percent) << "frame " << i;
        }
        if (f.percent > 0 && f.percent < 100 && f.filled > 0) ++between;
        // filled/cells and percent/100 are the same share, each rounded down.
        EXPECT_TRUE(f.filled * 100 < (f.percent + 1) * f.cells &&
                    f.percent * f.cells < (f.filled + 1) * 100)
            << "frame " << i << ": " << f.filled << " of " << f.cells << " cells at "
            << f.percent << "%";
    }
    EXPECT_GT(between, 0) << "the bar never showed a share between 0 and 100 %";
}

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
        {100, {"] ", "%", "/16 КиБ", "КиБ/с", "осталось "}},
        // Russian letters take two bytes and one column: the line is fitted by columns.
        {40, {"] ", "%", "осталось "}},
        {30, {"] ", "%"}},  // the longest log line just fits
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
        ExpectBarFollowsTheUpload(stream);
    }
}

}  // namespace
}  // namespace ctflash::test
