// Several receivers at once through ctflash-cli, each a real ctflash-sim on its own pty:
// all complete; one vanishes midway, one refuses, one never reports its flash written while
// the rest complete; the checked copy of the image, never the live file; `--port any` with a
// busy port, a silent receiver and one that asks, and one that asks later; Ctrl-C, also while
// a network port still opens; the usage errors of the port list; the progress board on a
// terminal.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "run/RunSink.h"
#include "tests/cli/CliFixture.h"
#include "tests/support/Process.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TerminalScreen.h"
#include "tests/support/Timing.h"

namespace ctflash::test {
namespace {

const std::string Hello = "Включай ресивер ;)";
const std::string Start = "Начинаем передавать данные...";
const std::string InRam = "Данные переданы в ОЗУ.";
const std::string Done = "Завершено.";
const std::string Refused = "Прервано.";
const std::string Aborted = "Прервано...";
const std::string GoneLine = "Ошибка: последовательный порт пропал (Abort Async)";
// The summary's words for how a port's upload ended.
const std::string CompletedWord = "завершено";
const std::string RefusedWord = "ресивер отказал";
const std::string GoneWord = "порт пропал";
const std::string FlashTimeoutWord = "запись во флеш-память не подтверждена (таймаут)";
const std::vector<std::string> Completed = {Hello, Start, InRam, "Flash write 1/1", Done};

// ctflash-cli with stderr into a file of its own, so stdout and stderr can be read apart;
// with `tmpDir`, that is its folder for temporary files.
Process CliWithStderr(const std::vector<std::string>& args, const std::string& errFile,
                      const std::string& tmpDir = {}) {
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$CTFLASH_ERR\"", Cli};
    if (!tmpDir.empty()) argv.insert(argv.begin(), {"/usr/bin/env", "TMPDIR=" + tmpDir});
    argv.insert(argv.end(), args.begin(), args.end());
    setenv("CTFLASH_ERR", errFile.c_str(), 1);
    return Process(argv);
}

// Waits until the file at `path` holds `text`; false when it does not within timeoutMs.
bool FileSays(const std::string& path, const std::string& text, int timeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (FileText(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Reads stdout lines until `count` of them end with `tail`; false when they do not come
// within timeoutMs of each other.
bool LinesEndingWith(Process& cli, const std::string& tail, std::size_t count,
                     int timeoutMs = 10000) {
    for (std::size_t seen = 0; seen < count;) {
        const std::string line = cli.readLine(timeoutMs);
        if (line.empty()) return false;
        if (line.size() >= tail.size() &&
            line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
            ++seen;
    }
    return true;
}

// A TCP server on 127.0.0.1 that takes a connection and never says a word: an rfc2217://
// port to it stays opening until its 6 s limit.
class SilentServer {
public:
    SilentServer() {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listen_, 4) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("no listening socket");
        port_ = ntohs(a.sin_port);
    }
    ~SilentServer() {
        for (int fd : {listen_, peer_})
            if (fd >= 0) ::close(fd);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    std::string Name() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }

    // Takes the connection ctflash opens; false when none came within timeoutMs.
    bool Accept(int timeoutMs = 10000) {
        pollfd p{listen_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1) return false;
        peer_ = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        return peer_ >= 0;
    }

private:
    int listen_ = -1;
    int peer_ = -1;
    int port_ = 0;
};

// The lines of `out` that start with "NAME: ", without it.
std::vector<std::string> LinesOf(const std::string& out, const std::string& name) {
    std::vector<std::string> mine;
    for (const std::string& l : Lines(out))
        if (l.rfind(name + ": ", 0) == 0) mine.push_back(l.substr(name.size() + 2));
    return mine;
}

// The summary's line for `name`.
std::string SummaryLine(const std::string& err, const std::string& name) {
    for (const std::string& l : Lines(err))
        if (l.rfind(name + "  ", 0) == 0) return l;
    return {};
}

// A virtual receiver on a pty reached through a link in `dir`, saving what it gets.
struct Receiver {
    Receiver(const TempDir& dir, const std::string& name, std::vector<std::string> options)
        : link(dir / name), saved(dir / (name + ".got")), sim(Args(link, saved, options)) {
        EXPECT_FALSE(sim.readLine().empty()) << name << " printed no device";
    }
    static std::vector<std::string> Args(const std::string& link, const std::string& saved,
                                         std::vector<std::string> options) {
        std::vector<std::string> a{Sim, "receiver", "--link", link, "--save", saved,
                                   "--lines", "1", "--timeout", "15"};
        a.insert(a.end(), options.begin(), options.end());
        return a;
    }
    std::string link, saved;
    Process sim;
};

struct ManyCase {
    const char* name;
    std::vector<std::vector<std::string>> receivers;  // each one's sim options
    int vanishes;  // the receiver killed once its upload has begun; -1: none
    std::vector<std::string> results;  // the summary's words, per receiver
    int exitCode;
};

TEST(SeveralPorts, EachPortRunsItsOwnUploadAndOneThatFailsNeverStopsTheOthers) {
    const ManyCase cases[] = {
        {"all_complete", {{}, {}, {}}, -1, {CompletedWord, CompletedWord, CompletedWord}, 0},
        {"one_vanishes_one_refuses",
         {{}, {"--baud", "115200"}, {"--refuse", "2"}},
         1,
         {CompletedWord, GoneWord, RefusedWord},
         1},
        // The flash time-out (25 s) fails that port, and with it the run.
        {"one_never_reports_its_flash_written",
         {{}, {"--no-end", "--timeout", "40"}},
         -1,
         {CompletedWord, FlashTimeoutWord},
         1},
    };
    for (const ManyCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const Bytes image = MakeImage(20000);
        WriteFile(dir / "image.upd", image);
        std::vector<std::unique_ptr<Receiver>> rx;
        std::vector<std::string> args{"write"};
        for (std::size_t i = 0; i < c.receivers.size(); ++i) {
            rx.push_back(std::make_unique<Receiver>(dir, "rx" + std::to_string(i + 1),
                                                    c.receivers[i]));
            args.insert(args.end(), {"--port", rx.back()->link});
        }
        args.push_back(dir / "image.upd");
        Process cli = CliWithStderr(args, dir / "err.txt");
        if (c.vanishes >= 0) {
            const std::string begun = rx[c.vanishes]->link + ": " + Start;
            std::string line;
            do line = cli.readLine(10000);
            while (!line.empty() && line != begun);
            ASSERT_EQ(line, begun);
            rx[c.vanishes]->sim.signal(SIGKILL);
        }
        EXPECT_EQ(cli.wait(45000), c.exitCode);
        const std::string out = cli.output();
        const std::string err = FileText(dir / "err.txt");
        // Every line is some port's, in the order it happened.
        for (const std::string& l : Lines(out))
            EXPECT_TRUE(std::any_of(rx.begin(), rx.end(),
                                    [&](const auto& r) { return l.rfind(r->link + ": ", 0) == 0; }))
                << l;
        for (std::size_t i = 0; i < rx.size(); ++i) {
            SCOPED_TRACE(rx[i]->link);
            const std::vector<std::string> log = LinesOf(out, rx[i]->link);
            const std::string& result = c.results[i];
            if (result == CompletedWord) {
                EXPECT_EQ(log, Completed);
                EXPECT_EQ(rx[i]->sim.wait(10000), 0);
                EXPECT_EQ(ReadFile(rx[i]->saved), image);
            } else if (result == RefusedWord) {
                EXPECT_EQ(log, (std::vector<std::string>{Hello, Start, Refused}));
            } else if (result == FlashTimeoutWord) {
                EXPECT_EQ(log, (std::vector<std::string>{Hello, Start, InRam, "Flash write 1/1",
                                                         "Таймаут записи во флешь...", Done}));
                EXPECT_EQ(rx[i]->sim.wait(10000), 1);  // the tool's last byte, not the end byte
                EXPECT_EQ(ReadFile(rx[i]->saved), image);
            } else {
                ASSERT_EQ(log.size(), 3u);
                EXPECT_EQ(log[2].rfind(GoneLine, 0), 0u) << log[2];
            }
            const std::string row = SummaryLine(err, rx[i]->link);
            EXPECT_NE(row.find("  " + result + "  "), std::string::npos) << err;
            if (result == CompletedWord) {
                EXPECT_NE(row.find("20000/20000"), std::string::npos) << row;
            }
        }
        const std::size_t completed =
            std::count(c.results.begin(), c.results.end(), CompletedWord);
        EXPECT_NE(err.find("завершено на " + std::to_string(completed) + " из " +
                           std::to_string(rx.size()) + " портов\n"),
                  std::string::npos)
            << err;
    }
}

TEST(AnyPort, UploadsOnTheFirstPortWhoseReceiverAsksAndSkipsABusyOne) {
    TempDir dir;
    const Bytes image = MakeImage(5000);
    WriteFile(dir / "image.upd", image);
    PtyPair held;
    const int lock = ::open(held.slavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    Receiver silent(dir, "silent", {"--no-c", "--timeout", "5"});
    Receiver asking(dir, "asking", {});
    Process cli = CliWithStderr({"write", "--port", "any", "--port", held.slavePath(), "--port",
                                 silent.link, "--port", asking.link, dir / "image.upd"},
                                dir / "err.txt");
    EXPECT_EQ(cli.wait(20000), 0);
    std::vector<std::string> expected{"Ресивер найден на " + asking.link};
    expected.insert(expected.end(), Completed.begin(), Completed.end());
    EXPECT_EQ(Lines(cli.output()), expected);
    EXPECT_EQ(asking.sim.wait(10000), 0);
    EXPECT_EQ(ReadFile(asking.saved), image);
    const std::string err = FileText(dir / "err.txt");
    // The busy port is named short, as `ports` lists it (/dev/pts/N is pts/N).
    EXPECT_NE(err.find("ctflash-cli: " + held.slavePath().substr(5) +
                       " пропущен: не удаётся открыть порт " + held.slavePath() + ": занят"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("ждём запроса от ресивера на " + silent.link + ", " + asking.link),
              std::string::npos)
        << err;
    ::close(lock);
}

// Ctrl-C ends the run within one poll (half a second), for one port as for several, also while
// a network port still opens (its server answers nothing, which holds an open up to 6 s).
// Measured from the signal to the end, with 400 ms for a loaded machine: an abort seen one
// poll late, or an open waited out, fails.
// The first receiver to ask is the one: one that asks later is sent nothing, and its port is
// closed at once (within the poll under way, half a second), not at the end of the upload.
TEST(AnyPort, AReceiverThatAsksLaterIsSentNothingAndItsPortIsClosedAtOnce) {
    TempDir dir;
    const Bytes image = MakeImage(40000);  // about 3.6 s at 115200 baud
    WriteFile(dir / "image.upd", image);
    Receiver first(dir, "first", {"--baud", "115200"});
    PtyPair later;
    Process cli = CliWithStderr({"write", "--port", "any", "--port", first.link, "--port",
                                 later.slavePath(), dir / "image.upd"},
                                dir / "err.txt");
    ASSERT_EQ(cli.readLine(10000), "Ресивер найден на " + first.link);
    later.write("C");
    // Closed: it opens and locks again.
    bool closed = false;
    const double ms = ElapsedMs([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!closed && std::chrono::steady_clock::now() < end) {
            const int fd = ::open(later.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            closed = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
            if (fd >= 0) ::close(fd);
            if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    EXPECT_TRUE(closed);
    EXPECT_LT(ms, 900);  // half a second, with 400 ms for a loaded machine
    EXPECT_EQ(cli.wait(20000), 0) << FileText(dir / "err.txt");
    EXPECT_EQ(first.sim.wait(10000), 0);
    EXPECT_EQ(ReadFile(first.saved), image);
    EXPECT_TRUE(later.read(1, 300).empty()) << "the later receiver was sent something";
}

TEST(SeveralPorts, CtrlCAbortsEveryPortEachAsAbortDoesAndWaitsForNoOpen) {
    const struct {
        const char* name;
        bool any;
        bool networkPortOpening;
        std::string stderrSays;
        bool alone = false;  // the network port is the only one
    } cases[] = {
        {"one_port_still_opening", false, true,
         "ctflash-cli: прервано до начала передачи; ничего не отправлено", true},
        {"several", false, false, "завершено на 0 из 2 портов"},
        {"several_one_still_opening", false, true, "завершено на 0 из 3 портов"},
        {"any", true, false, "ctflash-cli: прервано до запроса от ресивера"},
        {"any_one_still_opening", true, true, "ctflash-cli: прервано до запроса от ресивера"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir / "image.upd", MakeImage(5000));
        Receiver a(dir, "a", {"--no-c"});
        Receiver b(dir, "b", {"--no-c"});
        SilentServer server;
        std::vector<std::string> args{"write"};
        if (!c.alone) args.insert(args.end(), {"--port", a.link, "--port", b.link});
        if (c.networkPortOpening) args.insert(args.end(), {"--port", server.Name()});
        if (c.any) args.insert(args.begin() + 1, {"--port", "any"});
        args.push_back(dir / "image.upd");
        Process cli = CliWithStderr(args, dir / "err.txt");
        // Each port in the state it is aborted in: the network port opening, the others
        // waiting for their receivers.
        if (c.networkPortOpening) {
            ASSERT_TRUE(server.Accept()) << "the network port was not opened";
        }
        if (!c.any && !c.alone) {
            const std::string first = cli.readLine(), second = cli.readLine();
            EXPECT_EQ(std::set<std::string>({first, second}),
                      std::set<std::string>({a.link + ": " + Hello, b.link + ": " + Hello}));
        } else if (!c.networkPortOpening) {
            ASSERT_TRUE(FileSays(dir / "err.txt", "ждём запроса от ресивера на"))
                << FileText(dir / "err.txt");
        }
        cli.signal(SIGINT);
        int status = -1;
        const double ms = ElapsedMs([&] { status = cli.wait(10000); });
        EXPECT_EQ(status, run::ExitAborted);
        EXPECT_LT(ms, 900);
        const std::string err = FileText(dir / "err.txt");
        EXPECT_NE(err.find(c.stderrSays), std::string::npos) << err;
        if (c.any || c.alone) {
            EXPECT_EQ(cli.output(), "");
            continue;
        }
        for (const Receiver* r : {&a, &b}) {
            EXPECT_EQ(LinesOf(cli.output(), r->link), (std::vector<std::string>{Hello, Aborted}));
            EXPECT_NE(SummaryLine(err, r->link).find("  прервано  "), std::string::npos) << err;
        }
        std::vector<std::string> ports{a.link, b.link};
        if (c.networkPortOpening) ports.push_back(server.Name());
        for (const std::string& port : ports) {
            EXPECT_NE(SummaryLine(err, port).find("  прервано  "), std::string::npos) << err;
            EXPECT_NE(err.find("ctflash-cli: " + port +
                               ": прервано до начала передачи; ничего не отправлено"),
                      std::string::npos)
                << err;
        }
    }
}

// Every port is sent the copy taken when the image was checked: the file rewritten in place
// while the blocks go out reaches no receiver, and the copy is gone when the run ends.
TEST(SeveralPorts, EveryPortIsSentTheCheckedCopyNeverTheLiveFile) {
    TempDir dir;
    const Bytes image = MakeImage(20000);  // about 1.8 s at 115200 baud
    WriteFile(dir / "image.upd", image);
    const std::string tmp = dir / "tmp";
    std::filesystem::create_directory(tmp);
    Receiver a(dir, "a", {"--baud", "115200"});
    Receiver b(dir, "b", {"--baud", "115200"});
    Process cli = CliWithStderr({"write", "--port", a.link, "--port", b.link, dir / "image.upd"},
                                dir / "err.txt", tmp);
    ASSERT_TRUE(LinesEndingWith(cli, ": " + Start, 2)) << cli.output();
    // The copy lies in the folder for temporary files meanwhile.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp),
                            std::filesystem::directory_iterator()),
              1);
    Bytes changed = image;
    for (std::size_t i = 12; i < changed.size(); ++i) changed[i] ^= 0x5A;
    {
        std::fstream live(dir / "image.upd", std::ios::in | std::ios::out | std::ios::binary);
        live.write(reinterpret_cast<const char*>(changed.data()),
                   static_cast<std::streamsize>(changed.size()));
        ASSERT_TRUE(live.good());
    }
    EXPECT_EQ(cli.wait(30000), 0) << FileText(dir / "err.txt");
    for (Receiver* r : {&a, &b}) {
        EXPECT_EQ(r->sim.wait(10000), 0);
        EXPECT_TRUE(ReadFile(r->saved) == image) << r->link << " got other bytes";
    }
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "the copy was left behind";
}

TEST(SeveralPorts, APortNamedTwiceAndPortListsReadCannotTakeAreUsageErrors) {
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"write", "--port", "ttyS77", "--port", "/dev/ttyS77", "x.upd"},
         "порт ttyS77 указан дважды"},
        {{"write", "--port", "any", "--port=any", "x.upd"}, "--port any указан дважды"},
        {{"read", "--port", "ttyS1", "--port", "ttyS2", "x.upd"},
         "'read' работает с одним портом"},
        {{"read", "--port", "any", "x.upd"}, "--port any — только для 'write'"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{Cli};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Process cli(argv, /*mergeStderr=*/true);
        EXPECT_EQ(cli.wait(5000), 2) << c.says;
        EXPECT_NE(cli.output().find(c.says), std::string::npos) << cli.output();
    }
}

// On a terminal: one progress line per port, never wrapping, giving way to every log line and
// erased at the end, where only the log and the summary stay on the screen.
TEST(SeveralPorts, TheProgressBoardFitsTheTerminalAndLeavesOnlyTheLogAndTheSummary) {
    TempDir dir;
    WriteFile(dir / "image.upd", MakeImage(12 * 1024));  // about 1 s at 115200 baud
    for (const unsigned short columns : {100, 64}) {
        SCOPED_TRACE(std::to_string(columns) + " columns");
        Receiver a(dir, "a", {"--baud", "115200"});
        Receiver b(dir, "b", {"--baud", "115200"});
        int status = -1;
        const std::string stream = RunOnTerminal(
            {Cli, "write", "--port", a.link, "--port", b.link, dir / "image.upd"}, columns, status);
        EXPECT_EQ(status, 0) << stream;
        const Screen screen(stream, columns);
        EXPECT_EQ(screen.wraps, 0) << stream;
        EXPECT_EQ(screen.upsPastTheTop, 0);
        EXPECT_EQ(screen.unknown, "");
        // What stays: both logs (interleaved), then the summary, then the cursor's empty row.
        std::vector<std::string> rows = screen.rows;
        ASSERT_GE(rows.size(), 15u) << stream;
        EXPECT_EQ(rows.back(), "");
        rows.pop_back();
        EXPECT_EQ(rows.back(), "завершено на 2 из 2 портов");
        std::map<std::string, std::vector<std::string>> logs;
        std::size_t i = 0;
        for (; i < rows.size(); ++i) {
            const auto colon = rows[i].find(": ");
            if (colon == std::string::npos) break;
            logs[rows[i].substr(0, colon)].push_back(rows[i].substr(colon + 2));
        }
        EXPECT_EQ(logs[a.link], Completed);
        EXPECT_EQ(logs[b.link], Completed);
        ASSERT_EQ(rows.size() - i, 4u) << stream;  // headings, two ports, the total
        EXPECT_EQ(rows[i].rfind("порт", 0), 0u);
        // Meanwhile each port had its line, with its bar.
        for (const Receiver* r : {&a, &b})
            EXPECT_NE(stream.find(r->link + "  ["), std::string::npos) << r->link;
        EXPECT_EQ(a.sim.wait(10000), 0);
        EXPECT_EQ(b.sim.wait(10000), 0);
    }
}

}  // namespace
}  // namespace ctflash::test
