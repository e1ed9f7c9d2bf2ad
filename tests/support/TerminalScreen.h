#pragma once
// A program on a terminal as a person sees it: RunOnTerminal runs it with stdout and stderr
// on a fresh pseudo-terminal of a given width (with the usual output processing) and returns
// all it wrote there; Screen replays that stream as the terminal shows it.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace ctflash::test {

// `onStarted` runs in the test once the program is running (to send it a signal, say),
// with its pid.
inline std::string RunOnTerminal(const std::vector<std::string>& args, unsigned short columns,
                                 int& status, void (*onStarted)(pid_t) = nullptr) {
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
    if (onStarted) onStarted(pid);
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
// the end of the line" (ESC [ K), "cursor up" (ESC [ A, ESC [ n A) and UTF-8 text; a
// character that does not fit wraps to the next line.
struct Screen {
    std::vector<std::string> rows{std::string()};
    std::size_t row = 0, col = 0;
    int wraps = 0;
    int upsPastTheTop = 0;
    std::string unknown;  // escape sequences other than the ones above

    Screen(const std::string& stream, std::size_t columns) {
        std::vector<std::vector<std::string>> cells(1);
        for (std::size_t i = 0; i < stream.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(stream[i]);
            if (c == '\r') {
                col = 0;
            } else if (c == '\n') {
                if (++row == cells.size()) cells.emplace_back();
            } else if (c == 0x1b && i + 1 < stream.size() && stream[i + 1] == '[') {
                std::size_t j = i + 2;
                while (j < stream.size() && std::isdigit(static_cast<unsigned char>(stream[j])))
                    ++j;
                const int n = j > i + 2 ? std::atoi(stream.substr(i + 2, j - i - 2).c_str()) : 1;
                const char op = j < stream.size() ? stream[j] : '\0';
                if (op == 'K') {
                    if (cells[row].size() > col) cells[row].resize(col);
                } else if (op == 'A') {
                    for (int k = 0; k < n; ++k) {
                        if (row == 0) ++upsPastTheTop;
                        else --row;
                    }
                } else {
                    unknown += stream.substr(i, j - i + 1);
                }
                i = j;
            } else if (c == 0x1b) {
                unknown += stream.substr(i, 2);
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

}  // namespace ctflash::test
