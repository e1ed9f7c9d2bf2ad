// The console's progress bar on a terminal of a given width, with the log on the same
// terminal as a person sees it: it never wraps, it gives way to every log line, and nothing of
// it is left when the program has ended.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>

#include <regex>

#include "tests/cli/CliFixture.h"
#include "tests/support/Process.h"

namespace ctflash::test {
namespace {

// Runs ctflash-cli with stdout and stderr on a fresh terminal `columns` wide (the slave of a
// pty, with the usual output processing), and returns all it wrote there.
std::string RunOnTerminal(const std::vector<std::string>& args, unsigned short columns,
                          int& status) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        throw std::runtime_error("cannot make a pseudo-terminal");
    winsize ws{};
    ws.ws_row = 24;
    ws.ws_col = columns;
    ioctl(master, TIOCSWINSZ, &ws);
    const std::string slave = ptsname(master);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int fd = ::open(slave.c_str(), O_RDWR);
        const int in = ::open("/dev/null", O_RDONLY);
        if (fd < 0 || in < 0) _exit(126);
        dup2(in, 0);
        dup2(fd, 1);
        dup2(fd, 2);
        std::vector<char*> argv;
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    std::string out;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 30000) <= 0) break;
        char buf[4096];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;  // EIO once the program and its terminal are gone
        out.append(buf, static_cast<std::size_t>(n));
    }
    int st = 0;
    waitpid(pid, &st, 0);
    status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    ::close(master);
    return out;
}

// What a terminal `columns` wide shows after `stream`: carriage return, line feed, "erase to
// the end of the line" and UTF-8 text; a character that does not fit wraps to the next line.
struct Screen {
    std::vector<std::string> rows{std::string()};
    std::size_t col = 0;
    int wraps = 0;
    std::string unknown;  // escape sequences other than erase-to-end

    Screen(const std::string& stream, std::size_t columns) {
        std::vector<std::vector<std::string>> cells(1);
        std::size_t row = 0;
        for (std::size_t i = 0; i < stream.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(stream[i]);
            if (c == '\r') {
                col = 0;
            } else if (c == '\n') {
                if (++row == cells.size()) cells.emplace_back();
            } else if (c == 0x1b) {
                if (stream.compare(i, 3, "\033[K") == 0) {
                    if (cells[row].size() > col) cells[row].resize(col);
                    i += 2;
                } else {
                    unknown += stream.substr(i, 4);
                }
            } else {
                std::size_t len = c < 0x80 ? 1 : c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
                if (col == columns) {
                    ++wraps;
                    col = 0;
                    if (++row == cells.size()) cells.emplace_back();
                }
                if (cells[row].size() <= col) cells[row].resize(col + 1, " ");
                cells[row][col++] = stream.substr(i, len);
                i += len - 1;
            }
        }
        rows.clear();
        for (const auto& r : cells) {
            std::string text;
            for (const auto& cell : r) text += cell;
            rows.push_back(text);
        }
    }
};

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
        ExpectBarFollowsTheUpload(stream);
    }
}

}  // namespace
}  // namespace ctflash::test
