// Several receivers at once through ctflash-cli, each a real ctflash-sim on its own pty:
// all complete; one vanishes midway and one refuses while the rest complete; `--port any`
// with a busy port, a silent receiver and one that asks; Ctrl-C; the usage errors of the
// port list; the progress board on a terminal.
#include <gtest/gtest.h>
#include <sys/file.h>

#include <algorithm>
#include <map>
#include <set>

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
const std::vector<std::string> Completed = {Hello, Start, InRam, "Flash write 1/1", Done};

// ctflash-cli with stderr into a file of its own, so stdout and stderr can be read apart.
Process CliWithStderr(const std::vector<std::string>& args, const std::string& errFile) {
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$CTFLASH_ERR\"", Cli};
    argv.insert(argv.end(), args.begin(), args.end());
    setenv("CTFLASH_ERR", errFile.c_str(), 1);
    return Process(argv);
}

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
        EXPECT_EQ(cli.wait(30000), c.exitCode);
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

TEST(SeveralPorts, CtrlCAbortsEveryPortEachAsAbortDoes) {
    const struct {
        const char* name;
        bool any;
        std::string stderrSays;
    } cases[] = {
        {"several", false, "завершено на 0 из 2 портов"},
        {"any", true, "ctflash-cli: прервано до запроса от ресивера"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir / "image.upd", MakeImage(5000));
        Receiver a(dir, "a", {"--no-c"});
        Receiver b(dir, "b", {"--no-c"});
        std::vector<std::string> args{"write", "--port", a.link, "--port", b.link,
                                      dir / "image.upd"};
        if (c.any) args.insert(args.begin() + 1, {"--port", "any"});
        Process cli = CliWithStderr(args, dir / "err.txt");
        if (c.any) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        } else {
            // Both uploads are waiting for their receivers.
            const std::string first = cli.readLine(), second = cli.readLine();
            EXPECT_EQ(std::set<std::string>({first, second}),
                      std::set<std::string>({a.link + ": " + Hello, b.link + ": " + Hello}));
        }
        cli.signal(SIGINT);
        const double ms = ElapsedMs([&] { EXPECT_EQ(cli.wait(5000), 1); });
        EXPECT_LT(ms, 2000);  // each poll lasts at most half a second
        const std::string err = FileText(dir / "err.txt");
        EXPECT_NE(err.find(c.stderrSays), std::string::npos) << err;
        if (c.any) {
            EXPECT_EQ(cli.output(), "");
            continue;
        }
        for (const Receiver* r : {&a, &b}) {
            EXPECT_EQ(LinesOf(cli.output(), r->link), (std::vector<std::string>{Hello, Aborted}));
            EXPECT_NE(SummaryLine(err, r->link).find("  прервано  "), std::string::npos) << err;
            EXPECT_NE(err.find("ctflash-cli: " + r->link +
                               ": прервано до начала передачи; ничего не отправлено"),
                      std::string::npos)
                << err;
        }
    }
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
