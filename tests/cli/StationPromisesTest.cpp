// What a station promises its operator, each against real ctflash-sim receivers on ptys: an
// image rewritten mid-run is never sent and its change is said once; each record is on the
// disk (strace shows its fsync) before the next unit starts; a missing port is tried again at
// most the longest pause apart and Ctrl-C cuts that pause short; the first "C" counts at once;
// a bad station file is a usage error naming its line.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "run/RunSink.h"
#include "run/Station.h"
#include "tests/cli/CliFixture.h"
#include "tests/cli/StationFixture.h"
#include "tests/support/Process.h"
#include "tests/support/Timing.h"
#include "text/Catalogue.h"

namespace ctflash::test {
namespace {

using namespace station;
using namespace std::chrono_literals;

double MsSince(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// Reads --json stdout until an event `event` comes (of the bay `bay`, when one is named).
bool NextEvent(Process& p, const std::string& event, const std::string& bay = {},
               int timeoutMs = 15000) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        if (left <= 0) return false;
        const std::string line = p.readLine(left);
        if (line.empty()) return false;
        if (line.find("\"event\":\"" + event + "\"") != std::string::npos &&
            (bay.empty() || line.find("\"bay\":\"" + bay + "\"") != std::string::npos))
            return true;
    }
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(StationPromises, AnImageRewrittenMidRunIsNeverSentAndItsChangeIsSaidOnce) {
    const struct {
        const char* name;
        bool json;
        std::size_t newSize;
    } cases[] = {{"board_text_same_size", false, 20000}, {"json_larger", true, 26000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / "image.upd";
        const Bytes image = MakeImage(20000);
        WriteFile(path, image);
        const std::string sha = Sha256Sum(path);
        // The quiet time between units leaves room to rewrite the file before the next asks.
        Line line(dir, "bay", {"--units", "3", "--swap-gap", "2000"});
        std::vector<std::string> args{"--lang",      "en",      "--units",   "3",
                                      "--rearm-gap", "0.3",     "--journal", dir / "J.jsonl",
                                      "--port",      line.link, path};
        if (c.json) args.insert(args.begin(), "--json");
        Process station(Station(args, dir / "err.txt"));
        if (c.json) {
            ASSERT_TRUE(NextEvent(station, "unit_end")) << station.output();
        } else {
            ASSERT_TRUE(FileSays(dir / "err.txt", line.link + " #1: PASS"));
        }
        // Overwritten in place, as an editor or a copy over it does.
        WriteFile(path, MakeImage(c.newSize, 9));
        ASSERT_NE(Sha256Sum(path), sha);
        EXPECT_EQ(station.wait(60000), 0) << FileText(dir / "err.txt");
        EXPECT_EQ(line.sim.wait(20000), 0) << FileText(line.err);
        for (int k = 1; k <= 3; ++k) {
            EXPECT_TRUE(ReadFile(line.saved + "." + std::to_string(k)) == image)
                << "unit " << k << " was not sent the checked bytes";
        }
        const Journal journal = ReadJournal(dir / "J.jsonl");
        ASSERT_EQ(journal.records.size(), 3u);
        for (const Record& r : journal.records) {
            EXPECT_EQ(r.at("image_sha256"), sha);
            EXPECT_EQ(r.at("result"), "passed");
        }
        const std::string notice =
            Catalogue::For("en")(Message(TextId::StationImageChanged, {path, sha}));
        const std::string err = FileText(dir / "err.txt");
        if (c.json) {
            EXPECT_EQ(Jq(station.output(),
                         R"(select(.event == "notice") | .message.id + " " + .message.text)",
                         dir / "out.json"),
                      std::vector<std::string>{"StationImageChanged " + notice});
            EXPECT_EQ(Count(err, notice), 0u) << err;
        } else {
            EXPECT_EQ(Count(err, "ctflash-cli: " + notice + "\n"), 1u) << err;
        }
    }
}

// One system call of a program as strace -f logged it, its "unfinished" start joined to its
// "resumed" end: its name, its first argument as a number, its text and what it returned.
struct Call {
    std::string name;
    long first = -1;
    std::string text;
    long result = -1;
};

std::vector<Call> TracedCalls(const std::string& traceFile) {
    static const std::regex call(R"(^(\w+)\((.*)\)\s+=\s+(-?\d+).*$)");
    std::vector<Call> calls;
    std::map<std::string, std::string> unfinished;  // by thread
    std::ifstream in(traceFile);
    for (std::string line; std::getline(in, line);) {
        const std::size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string thread = line.substr(0, space);
        std::string rest = line.substr(line.find_first_not_of(' ', space));
        const std::size_t cut = rest.find(" <unfinished ...>");
        if (cut != std::string::npos) {
            unfinished[thread] = rest.substr(0, cut);
            continue;
        }
        if (rest.rfind("<... ", 0) == 0) {
            const std::size_t resumed = rest.find("resumed>");
            if (resumed == std::string::npos) continue;
            rest = unfinished[thread] + rest.substr(resumed + 8);
            unfinished.erase(thread);
        }
        std::smatch m;
        if (!std::regex_match(rest, m, call)) continue;
        Call c{m[1], -1, m[2], std::stol(m[3])};
        if (!c.text.empty() && std::isdigit(static_cast<unsigned char>(c.text[0])))
            c.first = std::stol(c.text);
        calls.push_back(c);
    }
    return calls;
}

// Whether strace can trace a program here (it needs ptrace); why not when it cannot.
std::string WhyStraceCannotTrace() {
    Process probe({"strace", "-o", "/dev/null", "true"}, /*mergeStderr=*/true);
    const int code = probe.wait(10000);
    if (code == 127) return "strace is not installed (apt-get install strace)";
    if (code != 0) return "strace cannot trace here: " + probe.output();
    return {};
}

TEST(StationPromises, EachRecordIsOnTheDiskBeforeTheNextUnitStarts) {
    const std::string why = WhyStraceCannotTrace();
    if (!why.empty()) GTEST_SKIP() << why;
    constexpr int Units = 3;
    for (const std::string kind : {"csv", "jsonl"}) {
        SCOPED_TRACE(kind);
        TempDir dir;
        WriteFile(dir / "image.upd", MakeImage(8000));
        Line line(dir, "bay", {"--units", std::to_string(Units)});
        const std::string journal = dir / ("J." + kind);
        // LeakSanitizer cannot work under ptrace: in a sanitizer build the traced station
        // leaves the leak check to the other tests (ASAN_OPTIONS is unused otherwise).
        Process station(ErrTo({"/bin/sh",
                               "-c",
                               "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
                               "exec \"$0\" \"$@\"",
                               "strace",
                               "-f",
                               "-qq",
                               "-s",
                               "200",
                               "-e",
                               "trace=openat,write,fsync,fdatasync",
                               "-o",
                               dir / "trace.txt",
                               Cli,
                               "station",
                               "--json",
                               "--units",
                               std::to_string(Units),
                               "--rearm-gap",
                               "0.3",
                               "--journal",
                               journal,
                               "--port",
                               line.link,
                               dir / "image.upd"},
                              dir / "err.txt"));
        ASSERT_EQ(station.wait(60000), 0) << FileText(dir / "err.txt");
        ASSERT_EQ(ReadJournal(journal).records.size(), static_cast<std::size_t>(Units));
        // The journal's calls from its opening on, a letter each: W a write to it, S a sync of
        // it, U a unit's start (the "receiver" event on stdout).
        long fd = -1;
        std::string calls;
        for (const Call& c : TracedCalls(dir / "trace.txt")) {
            if (c.name == "openat" && c.text.find("\"" + journal + "\"") != std::string::npos &&
                c.result >= 0) {
                fd = c.result;
                calls.clear();
            } else if (fd < 0) {
                continue;
            } else if (c.name == "write" && c.first == fd) {
                calls += 'W';
            } else if ((c.name == "fsync" || c.name == "fdatasync") && c.first == fd) {
                calls += 'S';
            } else if (c.name == "write" && c.first == 1 &&
                       c.text.find(R"(event\":\"receiver\")") != std::string::npos) {
                calls += 'U';
            }
        }
        ASSERT_GE(fd, 0) << "the journal's opening is not in the trace";
        // Each unit's record is written and synced before the next unit starts.
        EXPECT_TRUE(
            std::regex_match(calls, std::regex("[WS]*(U(WS)+){" + std::to_string(Units) + "}")))
            << "the journal's calls, unit by unit: " << calls;
    }
}

TEST(StationPromises, AMissingPortIsTriedAgainAtMostTheLongestPauseApartAndCtrlCCutsThePause) {
    TempDir dir;
    WriteFile(dir / "image.upd", MakeImage(2000));
    const std::string gone = dir / "gone", late = dir / "late";
    Process station(Station({"--json", "--lang", "en", "--units", "1", "--port", gone, "--port",
                             late, dir / "image.upd"},
                            dir / "err.txt"));
    // Both bays try at the same moments, and by now their pause has grown to its longest:
    // 250 + 500 + 1000 + 2000 ms, then 4 s each time.
    std::this_thread::sleep_for(9s);
    Line line(dir, "late", {});
    const auto appeared = Clock::now();
    ASSERT_TRUE(NextEvent(station, "open", late, 10000)) << FileText(dir / "err.txt");
    const auto opened = Clock::now();
    const double openedMs = MsSince(appeared);
    EXPECT_LT(openedMs, run::ReopenLongestPause.count() + 500.0);
    // The late bay passes its one unit and is done, while the bay still missing is in the
    // longest pause it began with the same try: only that pause is left for Ctrl-C to cut.
    ASSERT_TRUE(NextEvent(station, "unit_end", late)) << FileText(dir / "err.txt");
    const double unitMs = MsSince(opened);
    ASSERT_LT(unitMs, run::ReopenLongestPause.count() - 1000.0)
        << "the unit outlasted most of the other bay's pause";
    const double stopMs = ElapsedMs([&] {
        station.signal(SIGINT);
        EXPECT_EQ(station.wait(10000), run::ExitPortNotOpened) << FileText(dir / "err.txt");
    });
    EXPECT_LT(stopMs, 500.0);
    std::printf(
        "[ measured ] a port that appeared was opened %.0f ms later, its unit ended %.0f ms "
        "after that; the station ended %.0f ms after Ctrl-C in a longest pause\n",
        openedMs, unitMs, stopMs);
}

TEST(StationPromises, TheFirstCAfterTheStartCountsAtOnceWithTheDefaultRearmGap) {
    TempDir dir;
    WriteFile(dir / "image.upd", MakeImage(8000));
    Line line(dir, "bay", {});
    // No --rearm-gap: the default, 2.5 s, longer than the receiver's one "C" a second.
    Process station(Station({"--json", "--units", "1", "--port", line.link, dir / "image.upd"},
                            dir / "err.txt"));
    ASSERT_TRUE(NextEvent(station, "open")) << FileText(dir / "err.txt");
    const auto opened = Clock::now();
    ASSERT_TRUE(NextEvent(station, "receiver", {}, 6000))
        << "no unit began within 6 s of the port's opening";
    // At most the receiver's one "C" a second and some slack; a station that waited for the gap
    // first would take 2.5 s and more.
    const double ms = MsSince(opened);
    EXPECT_LT(ms, 1800.0);
    EXPECT_EQ(station.wait(30000), 0) << FileText(dir / "err.txt");
    std::printf("[ measured ] the first unit began %.0f ms after its port opened\n", ms);
}

TEST(StationPromises, ABadStationFileEndsWithUsageNamingTheFileAndTheLine) {
    const struct {
        const char* name;
        std::string content;
        std::string where;  // after the file's name
    } cases[] = {
        {"not_toml", "image = \"image.upd\"\nunits = = 3\n", "line 2, column 9: "},
        {"unknown_key", "image = \"image.upd\"\n[[bay]]\nport = \"{dir}/rx\"\ncolour = 3\n",
         "line 4: "},
        {"units_zero", "image = \"image.upd\"\n\nunits = 0\n[[bay]]\nport = \"{dir}/rx\"\n",
         "line 3: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir / "image.upd", MakeImage(2000));
        std::string content = c.content;
        for (std::size_t at; (at = content.find("{dir}")) != std::string::npos;)
            content.replace(at, 5, dir.path().string());
        const std::string file = dir / "station.toml";
        WriteFile(file, content);
        Process station(Station({"--lang", "en", file}, dir / "err.txt"));
        EXPECT_EQ(station.wait(10000), run::ExitUsage);
        const std::string err = FileText(dir / "err.txt");
        EXPECT_EQ(err.rfind("ctflash-cli: the station file '" + file + "', " + c.where, 0), 0u)
            << err;
    }
}

}  // namespace
}  // namespace ctflash::test
