// `ctflash-cli station`, `--journal` and `--json` against real ctflash-sim lines of units on
// pseudo-terminals: bays that flash unit after unit, a refused unit, a unit that asks again
// at once, a port that vanishes and comes back, kill -9 mid-unit, two stations on one
// journal with records over 8 KiB, the JSON Lines of write, read and station, every exit
// code from a real fault, and the station file. The journals are read by real readers:
// Python's csv module and jq.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <thread>

#include "tests/cli/CliFixture.h"
#include "tests/cli/StationFixture.h"
#include "tests/support/Process.h"
#include "tests/support/Timing.h"

namespace ctflash::test {
namespace {

using namespace station;

// One station run. faults and results are both indexed by bay and need equal lengths; the length
// of a bay's results also becomes the --units of its sim, so the sim offers as many units as
// records are expected.
struct LineCase {
    const char* name;
    // Counts passed units only: in the second case the station is told 3 and the bay with a
    // refused unit still ends with 4 records.
    unsigned units;                                 // the station's --units
    std::vector<std::vector<std::string>> faults;   // each bay's sim options
    std::vector<std::vector<std::string>> results;  // each bay's records, in order
    int exitCode;
};

// Checks each unit from three sides: the journal record, the station's unit-end line on stderr and
// the file the sim saved. Records and unit-end lines are paired by their position within a bay,
// since bays running side by side may interleave in both.
TEST(Station, BaysFlashUnitAfterUnitAndTheJournalHoldsEachOne) {
    const std::vector<std::string> five(5, "passed"), three(3, "passed");
    const LineCase cases[] = {
        {"four_bays_of_five_units", 5, {{}, {}, {}, {}}, {five, five, five, five}, 0},
        {"a_refused_unit",
         3,
         {{}, {"--unit", "2", "--refuse", "3"}},
         {three, {"passed", "refused", "passed", "passed"}},
         1},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const Bytes image = MakeImage(20000);
        WriteFile(dir / "image.upd", image);
        // Taken from the file on disk once; the record of a refused unit must carry it as well as
        // that of a passed one.
        const std::string sha = Sha256Sum(dir / "image.upd");
        std::vector<std::unique_ptr<Line>> bays;
        std::vector<std::string> args{"--lang",      "en",  "--units",   std::to_string(c.units),
                                      "--rearm-gap", "0.3", "--journal", dir / "J.csv"};
        for (std::size_t i = 0; i < c.faults.size(); ++i) {
            // Units of about 0.4 s, so that a time said wrongly shows.
            std::vector<std::string> options{"--units", std::to_string(c.results[i].size()),
                                             "--ack-delay", "20"};
            // The bay's fault options come after the common ones, so the common --units and
            // --ack-delay hold for faulty bays too.
            options.insert(options.end(), c.faults[i].begin(), c.faults[i].end());
            bays.push_back(std::make_unique<Line>(dir, "bay" + std::to_string(i + 1), options));
            args.insert(args.end(), {"--port", bays.back()->link});
        }
        // The image is the positional argument and follows all the --port options gathered in the
        // loop.
        args.push_back(dir / "image.upd");
        // Used for the printed measurement only; no expectation depends on it.
        const auto start = Clock::now();
        Process station(Station(args, dir / "err.txt"));
        EXPECT_EQ(station.wait(60000), c.exitCode);
        std::printf("[ measured ] %s: %.1f s, the station's peak memory %ld KiB\n", c.name,
                    std::chrono::duration<double>(Clock::now() - start).count(),
                    station.peakKiB());
        const std::string err = FileText(dir / "err.txt");
        const Journal journal = ReadJournal(dir / "J.csv");
        // Several bays write to this journal, yet the header must appear once.
        EXPECT_EQ(journal.headers, 1);
        // Sums the records found bay by bay. A record under a bay name that belongs to none of the
        // lines would be missed by the loop, and the comparison after it would then fail.
        std::size_t total = 0;
        const std::vector<UnitEnd> ends = UnitEnds(err);
        for (std::size_t b = 0; b < bays.size(); ++b) {
            const Line& bay = *bays[b];
            SCOPED_TRACE(bay.link);
            const std::vector<Record> records = RecordsOf(journal.records, bay.link);
            total += records.size();
            std::vector<std::string> results;
            for (const Record& r : records) results.push_back(r.at("result"));
            EXPECT_EQ(results, c.results[b]);
            // The unit ends of this bay in the order they were said. The size check that follows
            // also guards the indexing of mine[k] below.
            std::vector<UnitEnd> mine;
            for (const UnitEnd& e : ends)
                if (e.bay == bay.link) mine.push_back(e);
            ASSERT_EQ(mine.size(), records.size()) << err;
            // The spoken time is in seconds and the journal's in milliseconds: 0.4 s against 430
            // ms compares as 400 against 430. Rounding to tenths explains up to 100 ms of
            // difference, and the limit of 150 leaves some room.
            for (std::size_t k = 0; k < records.size(); ++k) {
                SCOPED_TRACE("unit " + std::to_string(k + 1));
                const Record& r = records[k];
                EXPECT_EQ(r.at("image_sha256"), sha);
                EXPECT_EQ(r.at("image_size"), "20000");
                EXPECT_EQ(r.at("port"), bay.link);
                // Numbers start at 1 and a refused unit uses one up: the bay with the refusal says
                // #1 to #4.
                EXPECT_EQ(mine[k].unit, k + 1);
                EXPECT_EQ(mine[k].pass, r.at("result") == "passed");
                // The same time, said in tenths.
                EXPECT_LE(std::abs(mine[k].seconds * 1000 - std::stod(r.at("duration_ms"))), 150.0);
                if (r.at("result") == "passed") {
                    // With more than one unit the sim saves each image under its own suffix, .1
                    // for the first. A refused unit has no whole image to compare.
                    EXPECT_TRUE(ReadFile(bay.saved + "." + std::to_string(k + 1)) == image);
                }
            }
            const bool allPassed = std::all_of(results.begin(), results.end(),
                                               [](const auto& r) { return r == "passed"; });
            // A sim that refused a unit exits with 1 even when its other units passed.
            EXPECT_EQ(bays[b]->sim.wait(20000), allPassed ? 0 : 1);
        }
        EXPECT_EQ(total, journal.records.size());
    }
}

// The sim's unit 2 asks for the image again after it has been flashed. The station must wait for
// that unit to go away and flash unit 3 next, not count the same unit as a new one.
TEST(Station, AUnitThatAsksAgainAtOnceIsNotFlashedTwice) {
    TempDir dir;
    WriteFile(dir / "image.upd", MakeImage(20000));
    // The re-arm gap outlasts the loader's one "C" a second, and the swap gap outlasts it by
    // more than the time to the next "C": a station that armed while unit 2 still asked would
    // get that "C".
    Line line(dir, "bay", {"--units", "3", "--ask-again", "2", "--swap-gap", "2500"});
    Process station(Station({"--json", "--units", "3", "--rearm-gap", "1.5", "--journal",
                             dir / "J.jsonl", "--port", line.link, dir / "image.upd"},
                            dir / "err.txt"));
    EXPECT_EQ(station.wait(60000), 0) << FileText(dir / "err.txt");
    EXPECT_EQ(line.sim.wait(20000), 0);
    // The sim keeps watch from the unit's side and says so on its stderr when one unit gets the
    // image a second time.
    EXPECT_EQ(FileText(line.err).find("flashed twice"), std::string::npos) << FileText(line.err);
    // Shows that the waiting really took place. Without this check the test would also pass if
    // unit 2 had gone quiet and the station had had nothing to hold back for.
    const std::vector<std::string> states =
        Jq(station.output(), R"(select(.event == "bay") | .state)", dir / "out.json");
    EXPECT_NE(std::find(states.begin(), states.end(), "waiting_for_last_unit"), states.end());
    const Journal journal = ReadJournal(dir / "J.jsonl");
    ASSERT_EQ(journal.records.size(), 3u);
    for (const Record& r : journal.records) EXPECT_EQ(r.at("result"), "passed");
}

// Plays a device that is pulled out and plugged in again: two sims take the same link name one
// after the other, while a single station runs through both and keeps counting its units.
TEST(Station, ABayWhosePortVanishesGoesOnWhenItComesBack) {
    TempDir dir;
    const Bytes image = MakeImage(20000);
    WriteFile(dir / "image.upd", image);
    const std::string link = dir / "bay";
    auto first = std::make_unique<Line>(dir, "bay", std::vector<std::string>{"--units", "3"});
    Process station(Station({"--lang", "en", "--units", "3", "--rearm-gap", "0.3", "--journal",
                             dir / "J.csv", "--port", link, dir / "image.upd"},
                            dir / "err.txt"));
    // The kill must come after unit 1 has passed and while no unit is running; a kill in the
    // middle of a unit could add a record that did not pass, and the journal check at the end
    // expects two passes.
    ASSERT_TRUE(FileSays(dir / "err.txt", link + " #1: PASS"));
    // SIGKILL cannot be caught, so the sim ends without any tidying of its own. The wait makes
    // sure it is gone before another one takes over the name.
    first->sim.signal(SIGKILL);
    first->sim.wait(5000);
    // Leaves the port missing long enough for the station to notice and report it. The search
    // further down needs two such reports: one for this gap and one for the time after the second
    // sim has ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // The same name again, a new device behind it: one unit, then it is gone for good.
    Line second(dir, "bay", {"--units", "1"}, "again");
    // The unit number goes on across the gap: the first unit on the new device is #2, not #1
    // again.
    ASSERT_TRUE(FileSays(dir / "err.txt", link + " #2: PASS")) << FileText(dir / "err.txt");
    EXPECT_EQ(second.sim.wait(10000), 0);
    // A sim told to serve one unit saves under the plain name, without the .1 suffix used for
    // several units.
    EXPECT_TRUE(ReadFile(second.saved) == image);
    // Ctrl-C while the port is missing (said a second time) ends the station at once.
    const std::string missing = "ctflash-cli: " + link + ": ";
    // Reads the whole stderr file afresh at each call. The second search starts one character past
    // the first hit, so one report is not counted twice.
    const auto saidTwice = [&] {
        const std::string err = FileText(dir / "err.txt");
        const auto first = err.find(missing);
        return first != std::string::npos && err.find(missing, first + 1) != std::string::npos;
    };
    // Polls every 5 ms under a deadline of 10 s. The ASSERT inside the loop is what ends it when
    // the second report does not come.
    for (const auto end = Clock::now() + std::chrono::seconds(10); !saidTwice();) {
        ASSERT_LT(Clock::now(), end) << FileText(dir / "err.txt");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One signal: the station ends on it, so a second one would wait in a program that no
    // longer takes signals.
    const double ms = ElapsedMs([&] {
        station.signal(SIGINT);
        // Exit 0 although only two of three units were done: both passed, the port had been open
        // before, and no unit was in progress when the signal came.
        EXPECT_EQ(station.wait(10000), 0);
    });
    EXPECT_LT(ms, 900.0);
    std::printf("[ measured ] station ended %.0f ms after Ctrl-C with its port missing\n", ms);
    const Journal journal = ReadJournal(dir / "J.csv");
    // The two gaps must leave no records of their own; only flashed units count.
    ASSERT_EQ(journal.records.size(), 2u);
    for (const Record& r : journal.records) EXPECT_EQ(r.at("result"), "passed");
}

// Kills one station per journal format while unit 2 is being sent. The record of unit 1 must
// already be whole on disk by then, and unit 2 must leave nothing, not even the start of a line.
TEST(Station, KillNineMidUnitLeavesOnlyWholeRecords) {
    TempDir dir;
    WriteFile(dir / "image.upd", MakeImage(64 * 1024));
    std::vector<std::unique_ptr<Line>> lines;
    std::vector<std::unique_ptr<Process>> stations;
    for (const std::string kind : {"csv", "jsonl"}) {
        // At 115200 baud about 11520 bytes pass per second, so 65536 bytes take some 5.7 s. That
        // makes unit 2 long enough to be hit in the middle.
        lines.push_back(std::make_unique<Line>(
            dir, kind, std::vector<std::string>{"--units", "2", "--baud", "115200"}));
        stations.push_back(std::make_unique<Process>(
            Station({"--lang", "en", "--rearm-gap", "0.3", "--journal", dir / ("J." + kind),
                     "--port", lines.back()->link, dir / "image.upd"},
                    dir / (kind + ".err"))));
    }
    // Both stations run at the same time but are killed in turn. The second is further into its
    // unit 2 by the time spent on the first, which a unit of several seconds has room for.
    for (std::size_t i = 0; i < stations.size(); ++i) {
        Process& s = *stations[i];
        // Once unit 2 is sending, unit 1 has ended, so its record is due in the journal.
        ASSERT_TRUE(OutSays(s, " #2: Sending data...", 30000)) << s.output();
        // Some 3400 bytes are on the line after 300 ms, about three blocks of 64: past the start
        // and far from the end.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        s.signal(SIGKILL);
        // Death by a signal is reported as 128 plus its number, here 137. Any other value would
        // mean that the station had ended by itself before the kill.
        EXPECT_EQ(s.wait(5000), 128 + SIGKILL);
        const Journal journal = ReadJournal(dir / (i == 0 ? "J.csv" : "J.jsonl"));
        ASSERT_EQ(journal.records.size(), 1u);
        EXPECT_EQ(journal.records[0].at("result"), "passed");
        // 65536 bytes are exactly 64 blocks of 1024, so no padding in a last block can blur the
        // number.
        EXPECT_EQ(journal.records[0].at("bytes_acknowledged"), std::to_string(64 * 1024));
    }
}

// Two processes share each journal and must neither mix their records nor overwrite each other's.
// A long image path and a long last line from the receiver together push a record past 8 KiB.
TEST(Journal, TwoStationsAppendWholeRecordsOfOver8KiBToOneJournal) {
    TempDir dir;
    // An image named by a path of about 3900 characters.
    std::string folder = dir.path().string();
    while (folder.size() < 3700) folder += "/" + std::string(200, 'd');
    // Each level adds 201 characters until at least 3700 are reached, so the folder ends below
    // 3901. A name of 200 stays under the usual limit of 255 for one component, and the full path
    // under Linux's 4096.
    std::filesystem::create_directories(folder);
    const std::string image = folder + "/image.upd";
    WriteFile(image, MakeImage(8000));
    const std::string sha = Sha256Sum(image);
    // The text the receiver is expected to print, A to Z over and over: index 25 is Z and index 26
    // is A again. Bytes of another record in the middle of the line would break this pattern.
    std::string letters(4095, ' ');
    for (std::size_t i = 0; i < letters.size(); ++i) letters[i] = static_cast<char>('A' + i % 26);
    std::vector<std::unique_ptr<Line>> lines;
    std::vector<std::unique_ptr<Process>> stations;
    // Every receiver first, then the stations one right after the other: the two stations
    // on a journal then end their units within a few milliseconds of each other.
    for (const std::string kind : {"csv", "jsonl"})
        for (const std::string bay : {"a", "b"})
            lines.push_back(std::make_unique<Line>(
                dir, kind + bay,
                std::vector<std::string>{"--units", "3", "--lines", "0", "--long-line", "4096"}));
    // The link's last component is the kind plus one letter for the bay: "csva" gives the journal
    // J.csv. Cutting off one character works only while bay names are one letter long.
    for (const auto& line : lines) {
        const std::string name = line->link.substr(line->link.rfind('/') + 1);
        const std::string kind = name.substr(0, name.size() - 1);
        // The two stations of a kind share nothing but the journal and the image; each has its own
        // port and its own stderr file.
        stations.push_back(std::make_unique<Process>(
            Station({"--units", "3", "--rearm-gap", "0.3", "--journal", dir / ("J." + kind),
                     "--port", line->link, image},
                    dir / (name + ".err"))));
    }
    // All four must have ended before a journal is read, or records could still be on their way.
    for (auto& s : stations) EXPECT_EQ(s->wait(60000), 0);
    for (const std::string kind : {"csv", "jsonl"}) {
        SCOPED_TRACE(kind);
        const std::string path = dir / ("J." + kind);
        const Journal journal = ReadJournal(path);
        // Both stations find no journal at the start, and only one of them may write the header.
        // JSON Lines has none.
        if (kind == "csv") {
            EXPECT_EQ(journal.headers, 1);
        }
        // Two stations of three units each.
        ASSERT_EQ(journal.records.size(), 6u);
        std::map<std::string, int> perBay;
        for (const Record& r : journal.records) {
            ++perBay[r.at("bay")];
            EXPECT_EQ(r.at("image"), image);
            EXPECT_EQ(r.at("image_sha256"), sha);
            EXPECT_EQ(r.at("result"), "passed");
            // The line may arrive slightly shortened, so it is compared with as many leading
            // letters as it has. The lower bound of 4000 keeps an empty or short text from passing
            // as a prefix.
            const std::string& last = r.at("receiver_last_line");
            EXPECT_GE(last.size(), 4000u);
            EXPECT_TRUE(letters.compare(0, last.size(), last) == 0) << last.substr(0, 100);
        }
        // With no label given, a bay goes by its port. Three records each shows that neither
        // station lost one to the other.
        EXPECT_EQ(perBay,
                  (std::map<std::string, int>{{dir / (kind + "a"), 3}, {dir / (kind + "b"), 3}}));
        // Six records in more than 49152 bytes average over 8 KiB each. Without this check the
        // test could go on passing with records too short to put the appending to the test.
        EXPECT_GT(FileText(path).size(), 6 * 8192u);
    }
}

// One command's JSON Lines as they arrived.
struct Stamped {
    std::vector<std::pair<Clock::time_point, std::string>> lines;
    // Stays -1 until the reader thread has stored the real status, so a run that was not waited
    // for cannot look like a success.
    int exit = -1;
};

// Runs write, read and station in both languages at once, collects their output in threads, and
// then checks each stream on its own with jq.
TEST(Json, StdoutCarriesOnlyEventsAndProgressAtMostEveryHalfSecond) {
    TempDir dir;
    const Bytes image = MakeImage(24000);
    WriteFile(dir / "image.upd", image);
    struct Run {
        std::string verb, lang;
        std::unique_ptr<Process> peer, cli;
        Stamped got;
    };
    std::vector<Run> runs;
    for (const std::string lang : {"ru", "en"})
        for (const std::string verb : {"write", "read", "station"}) {
            Run r{verb, lang, nullptr, nullptr, {}};
            // Every file and link of a run is built from this name, which keeps the six runs apart
            // in one folder.
            const std::string name = verb + "-" + lang;
            const std::string link = dir / name;
            std::vector<std::string> peer{Sim, verb == "read" ? "sender" : "receiver"};
            if (verb == "read") peer.push_back(dir / "image.upd");
            peer.insert(peer.end(), {"--link", link, "--baud", "115200", "--timeout", "20"});
            if (verb != "read") peer.insert(peer.end(), {"--save", dir / (name + ".bin")});
            r.peer = std::make_unique<Process>(ErrTo(peer, dir / (name + ".peer.err")));
            // The sim's first line is its port; waiting for it means the line is up before the
            // command opens the link.
            EXPECT_FALSE(r.peer->readLine().empty());
            std::vector<std::string> cli{Cli, verb, "--json", "--lang", lang, "--port", link};
            // Without a limit the station would wait for another unit after the first and the run
            // would not end.
            if (verb == "station") cli.insert(cli.end(), {"--units", "1"});
            // The last argument is the file to make for read, and the image to send for the other
            // two.
            cli.push_back(verb == "read" ? dir / (name + ".upd") : dir / "image.upd");
            r.cli = std::make_unique<Process>(ErrTo(cli, dir / (name + ".err")));
            runs.push_back(std::move(r));
        }
    // Each thread holds a reference into runs, so the vector must not grow from here on: a
    // reallocation would leave those references dangling.
    std::vector<std::thread> readers;
    for (Run& r : runs)
        readers.emplace_back([&r] {
            // An empty return ends the reading. Anything the command printed after a blank line
            // would be absent from the lines and would show in the comparison with its whole
            // output.
            for (std::string l; !(l = r.cli->readLine(30000)).empty();)
                r.got.lines.emplace_back(Clock::now(), l);
            r.got.exit = r.cli->wait(10000);
        });
    for (auto& t : readers) t.join();
    for (Run& r : runs) {
        SCOPED_TRACE(r.verb + " --lang " + r.lang);
        EXPECT_EQ(r.got.exit, 0) << FileText(dir / (r.verb + "-" + r.lang + ".err"));
        std::string text;
        for (const auto& [when, l] : r.got.lines) text += l + "\n";
        ASSERT_EQ(r.cli->output(), text);  // nothing else, and no line without its end
        const std::string file = dir / (r.verb + "-" + r.lang + ".json");
        // Every line is one JSON object with the fields every event has.
        EXPECT_EQ(Jq(text, ".", file).size(), r.got.lines.size());
        // Gives one result per input line, either event, bay and time split by tabs or the word
        // bad, so heads[i] belongs to line i. The second raw string needs the jq delimiter because
        // its text contains a parenthesis followed by a quote, which would end a plain one.
        const std::vector<std::string> heads =
            Jq(text,
               R"(if type == "object" and .schema == 1 and (.time | type) == "string" and )"
               R"jq(has("bay") and has("unit") then "\(.event)\t\(.bay)\t\(.time)" else "bad" end)jq",
               file);
        // Guards the shared index that the loop below uses for heads and lines.
        ASSERT_EQ(heads.size(), r.got.lines.size());
        const std::vector<std::string> texts =
            Jq(text, R"(select(.event == "line") | .message.text)", file);
        // The first message is the same for write and station; it must follow --lang while event
        // names stay the same in both languages.
        if (r.verb != "read") {
            ASSERT_FALSE(texts.empty());
            EXPECT_EQ(texts[0],
                      r.lang == "ru" ? "Включай ресивер ;)" : "Switch the receiver on ;)");
        }
        // Progress of one bay at most every 500 ms, but for the one just before a stage or
        // the unit's end; measured by the events' own times (milliseconds), not by when the
        // lines reached this test.
        std::map<std::string, double> lastProgress;
        int progress = 0;
        for (std::size_t i = 0; i < heads.size(); ++i) {
            ASSERT_NE(heads[i], "bad") << r.got.lines[i].second;
            // Splits a head at its two tabs into event, bay and time.
            const auto tab = heads[i].find('\t'), tab2 = heads[i].find('\t', tab + 1);
            const std::string event = heads[i].substr(0, tab);
            const std::string bay = heads[i].substr(tab + 1, tab2 - tab - 1);
            const std::string time = heads[i].substr(tab2 + 1);
            // "YYYY-MM-DDThh:mm:ss.mmm+hh:mm"
            ASSERT_EQ(time.size(), 29u) << time;
            // Milliseconds since midnight, read from fixed positions: 01:02:03.045 becomes
            // 3723045.
            const double at = std::stoi(time.substr(11, 2)) * 3600000.0 +
                              std::stoi(time.substr(14, 2)) * 60000.0 +
                              std::stoi(time.substr(17, 2)) * 1000.0 +
                              std::stoi(time.substr(20, 3));
            // Placed after the time check, so the format is verified for events of all kinds and
            // the spacing for progress alone.
            if (event != "progress") continue;
            ++progress;
            // The next event of the same bay, with those of other bays skipped; it stays empty
            // when this was the last.
            std::string next;
            for (std::size_t k = i + 1; k < heads.size() && next.empty(); ++k) {
                const auto t = heads[k].find('\t');
                if (heads[k].substr(t + 1, heads[k].find('\t', t + 1) - t - 1) == bay)
                    next = heads[k].substr(0, t);
            }
            const bool closing = next == "stage" || next == "unit_end";
            // The first progress of a bay has nothing to be measured against. Asking count first
            // matters, since operator[] would create an entry of 0.
            if (lastProgress.count(bay) && !closing) {
                // Five milliseconds under the half second, as a margin for the times' rounding.
                EXPECT_GE(at - lastProgress[bay], 495.0) << r.got.lines[i].second;
            }
            // A closing progress is stored too, so the next one is measured from it.
            lastProgress[bay] = at;
        }
        // 24 blocks at about 11520 bytes per second take some 2.1 s, enough for about four steps
        // of half a second.
        EXPECT_GE(progress, 3);
        // The station has one more event after its units, for the run as a whole.
        const std::string& last = heads.back();
        EXPECT_EQ(last.substr(0, last.find('\t')),
                  r.verb == "station" ? "station_end" : "unit_end");
        EXPECT_EQ(r.peer->wait(20000), 0);
    }
}

struct ExitCase {
    const char* name;
    // Position sets the name: the first entry listens on {dir}/rx1, which the arguments and
    // messages refer to.
    std::vector<std::vector<std::string>> lines;  // receivers rx1, rx2, ... (their options)
    std::vector<std::string> args;     // after `station --lang en`; {dir} and {sha} filled in
    // With both empty no signal is sent and the station ends by itself.
    std::string errBefore, outBefore;  // Ctrl-C once stderr / stdout says these
    int exitCode;
    std::vector<std::string> errSays;
    bool nothingSent;  // no receiver got a block
    std::vector<std::string> records = {};  // the results in {dir}/J.csv, when it is given
};

// Replaces each key wherever it occurs: "{dir}/rx1" with /tmp/x gives "/tmp/x/rx1". The search
// starts over from the front after each replacement, so a value must not contain its own key or
// the loop would not end.
std::string Fill(std::string s, const std::string& dir, const std::string& sha) {
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"{dir}", dir}, {"{sha}", sha}})
        for (std::size_t at; (at = s.find(key)) != std::string::npos;)
            s.replace(at, key.size(), value);
    return s;
}

TEST(Station, EachExitCodeComesFromItsFault) {
    // As long as a SHA-256 in hex and made of a valid digit, so the station fails on the
    // difference and not on the form of the pin.
    const std::string pin(64, 'a');
    const std::vector<std::string> one{"--port", "{dir}/rx1", "--units", "1"};
    // Takes the list by value, so the shared start in one is not changed from row to row.
    auto with = [](std::vector<std::string> a, std::initializer_list<std::string> more) {
        a.insert(a.end(), more);
        return a;
    };
    // The codes as these rows show them: 0 all passed, 1 a unit refused, 2 wrong usage, 3 a bad
    // image, 4 a port that did not open, 5 a unit cut short by Ctrl-C, 6 a journal that cannot be
    // written. The last two rows settle which one wins when two faults meet.
    const ExitCase cases[] = {
        {"passed", {{}}, with(one, {"{dir}/image.upd"}), "", "", 0, {}, false},
        {"refused",
         {{"--units", "2", "--unit", "1", "--refuse", "2"}},
         with(one, {"{dir}/image.upd"}),
         "",
         "",
         1,
         {"rx1 #1: FAIL"},
         false},
        {"usage_no_port", {{}}, {"{dir}/image.upd"}, "", "", 2, {}, true},
        {"image_cut_short", {{}}, with(one, {"{dir}/short.upd"}), "", "", 3, {}, true},
        {"pin_differs", {{}}, {"{dir}/pinned.toml"}, "", "", 3, {pin, "{sha}"}, true},
        {"port_missing",
         {},
         {"--port", "{dir}/none", "{dir}/image.upd"},
         "ctflash-cli: {dir}/none: ",
         "",
         4,
         {},
         false},
        {"ctrl_c_in_blocks",
         {{"--baud", "115200"}},
         with(one, {"--journal", "{dir}/J.csv", "{dir}/image.upd"}),
         "",
         "rx1 #1: Sending data...",
         5,
         {},
         false,
         {"aborted"}},
        {"journal_folder_missing",
         {{}},
         with(one, {"--journal", "{dir}/missing/J.csv", "{dir}/image.upd"}),
         "",
         "",
         6,
         {"{dir}/missing/J.csv"},
         true},
        // A refused unit outweighs a unit cut short by Ctrl-C.
        {"refused_and_ctrl_c",
         {{"--refuse", "2"}, {"--baud", "115200"}},
         {"--port", "{dir}/rx1", "--port", "{dir}/rx2", "{dir}/image.upd"},
         "rx1 #1: FAIL",
         "rx2 #1: Sending data...",
         1,
         {},
         false},
        // A port that never opened outweighs a refused unit.
        {"refused_and_port_missing",
         {{"--refuse", "2"}},
         {"--port", "{dir}/rx1", "--port", "{dir}/none", "{dir}/image.upd"},
         "rx1 #1: FAIL",
         "",
         4,
         {"ctflash-cli: {dir}/none: "},
         false},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string d = dir.path().string();
        const Bytes image = MakeImage(30000);
        WriteFile(dir / "image.upd", image);
        // Loses its last 1000 bytes and keeps its start, so the file still looks like an image at
        // the front.
        WriteFile(dir / "short.upd", Bytes(image.begin(), image.end() - 1000));
        const std::string sha = Sha256Sum(dir / "image.upd");
        WriteFile(dir / "pinned.toml", "image = \"image.upd\"\nsha256 = \"" + pin +
                                           "\"\n[[bay]]\nport = \"" + d + "/rx1\"\n");
        std::vector<std::unique_ptr<Line>> lines;
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            lines.push_back(std::make_unique<Line>(dir, "rx" + std::to_string(i + 1), c.lines[i]));
        std::vector<std::string> args{"--lang", "en", "--rearm-gap", "0.3"};
        for (const std::string& a : c.args) args.push_back(Fill(a, d, sha));
        Process station(Station(args, dir / "err.txt"));
        // Both texts must have appeared before the signal goes out. With a refused unit and Ctrl-C
        // together, rx1 fails at its second block while rx2 needs about 2.7 s for 30 blocks at
        // 115200 baud, so the signal still finds rx2 in the middle of its unit.
        if (!c.errBefore.empty() || !c.outBefore.empty()) {
            if (!c.outBefore.empty()) {
                ASSERT_TRUE(OutSays(station, c.outBefore));
            }
            if (!c.errBefore.empty()) {
                ASSERT_TRUE(FileSays(dir / "err.txt", Fill(c.errBefore, d, sha)));
            }
            ASSERT_TRUE(station.signalTaken(SIGINT));
        }
        EXPECT_EQ(station.wait(30000), c.exitCode) << FileText(dir / "err.txt");
        const std::string err = FileText(dir / "err.txt");
        // Filled like the arguments, so the row with the differing pin asks for both digests in
        // the message: the pinned one and the file's real one.
        for (const std::string& s : c.errSays)
            EXPECT_NE(err.find(Fill(s, d, sha)), std::string::npos) << err;
        // These faults must be found before a block goes out: the receiver has saved no file and
        // its log tells of no EOT.
        if (c.nothingSent)
            for (const auto& l : lines) {
                EXPECT_FALSE(std::filesystem::exists(l->saved));
                EXPECT_EQ(FileText(l->err).find("EOT"), std::string::npos) << FileText(l->err);
            }
        if (!c.records.empty()) {
            std::vector<std::string> results;
            for (const Record& r : ReadJournal(dir / "J.csv").records)
                results.push_back(r.at("result"));
            EXPECT_EQ(results, c.records);
        }
    }
}

// The first part runs one file with two labelled bays; the second sets one option at a time
// against its key in the file.
TEST(Station, AStationFileNamesItsBaysAndTheCommandLineWins) {
    TempDir dir;
    const Bytes image = MakeImage(20000);
    std::filesystem::create_directories(dir / "line1/images");
    WriteFile(dir / "line1/images/image.upd", image);
    Line left(dir, "left", {"--units", "2"}), right(dir, "right", {"--units", "2"});
    // The image and the journal are given relative to the file, in a folder that is not the
    // working directory. The file says 5 units and each sim offers 2, so ending after one shows
    // that --units 1 was taken.
    WriteFile(dir / "line1/station.toml",
              "image = \"images/image.upd\"\njournal = \"J.csv\"\nunits = 5\nrearm_gap = 0.3\n"
              "[[bay]]\nlabel = \"Left\"\nport = \"" +
                  left.link +
                  "\"\n"
                  "[[bay]]\nlabel = \"Right\"\nport = \"" +
                  right.link + "\"\n");
    Process station(
        Station({"--lang", "en", "--units", "1", dir / "line1/station.toml"}, dir / "err.txt"));
    EXPECT_EQ(station.wait(30000), 0) << FileText(dir / "err.txt");
    for (const std::string label : {"Left", "Right"}) {
        bool done = false;
        // Compares whole lines, so the label must stand at the very start in place of the port.
        for (const std::string& l : Lines(station.output())) done |= l == label + " #1: Done.";
        EXPECT_TRUE(done) << station.output();
        EXPECT_NE(FileText(dir / "err.txt").find("ctflash-cli: " + label + " #1: PASS, "),
                  std::string::npos);
    }
    // Found beside the station file, which shows what a relative journal path is measured from.
    const Journal journal = ReadJournal(dir / "line1/J.csv");
    ASSERT_EQ(journal.records.size(), 2u);
    // The bay column holds the label when there is one; elsewhere in these tests it holds the
    // port.
    EXPECT_EQ(RecordsOf(journal.records, "Left").size(), 1u);
    EXPECT_EQ(RecordsOf(journal.records, "Right").size(), 1u);
    EXPECT_TRUE(ReadFile(left.saved + ".1") == image);

    // Each option on the command line wins over its key in the file, and the file's language
    // is spoken when no --lang is given. Every file names a journal; the records tell which
    // port, how many units and which journal the station took.
    const struct {
        const char* option;
        std::string keys;               // the file's, besides its image and its bay
        std::string bayPort;            // the file's one bay
        std::vector<std::string> args;  // before the file
        std::string locale;             // LANG
        // Sets the sim's units and also the number of records expected.
        unsigned units;                 // receivers on {dir}/rx; each passes
        // The journal named in the file must not even be created when the option names another.
        std::string journal, absent;    // which journal holds the records; one never made
        std::string says;               // on stderr, after the bay
    } cases[] = {
        {"--port", "units = 1\njournal = \"J.csv\"\n", "{dir}/none", {"--port", "{dir}/rx"},
         "en_US.UTF-8", 1, "J.csv", "", "#1: PASS, "},
        {"--units", "units = 5\njournal = \"J.csv\"\n", "{dir}/rx", {"--units", "1"},
         "en_US.UTF-8", 1, "J.csv", "", "#1: PASS, "},
        {"--rearm-gap", "units = 2\nrearm_gap = 60\njournal = \"J.csv\"\n", "{dir}/rx",
         {"--rearm-gap", "0.3"}, "en_US.UTF-8", 2, "J.csv", "", "#2: PASS, "},
        {"--journal", "units = 1\njournal = \"F.csv\"\n", "{dir}/rx",
         {"--journal", "{dir}/C.jsonl"}, "en_US.UTF-8", 1, "C.jsonl", "F.csv", "#1: PASS, "},
        {"--lang", "units = 1\nlang = \"ru\"\njournal = \"J.csv\"\n", "{dir}/rx",
         {"--lang", "en"}, "ru_RU.UTF-8", 1, "J.csv", "", "#1: PASS, "},
        {"the file's lang", "units = 1\nlang = \"ru\"\njournal = \"J.csv\"\n", "{dir}/rx",
         {}, "en_US.UTF-8", 1, "J.csv", "", "#1: ГОДЕН, "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        TempDir here;
        const std::string d = here.path().string();
        WriteFile(here / "image.upd", image);
        Line rx(here, "rx", {"--units", std::to_string(c.units)});
        // The keys have to come before [[bay]]: in TOML, a key after that heading belongs to the
        // bay and not to the file as a whole.
        WriteFile(here / "station.toml", "image = \"image.upd\"\n" + c.keys + "[[bay]]\nport = \"" +
                                             Fill(c.bayPort, d, "") + "\"\n");
        std::vector<std::string> args;
        for (const std::string& a : c.args) args.push_back(Fill(a, d, ""));
        args.push_back(here / "station.toml");
        // The locale is set against the expected language. With --lang en both the file and LANG
        // say Russian, so English can only come from the option; in the last row LANG says English
        // and Russian can only come from the file.
        Process station(InLocale(c.locale, Station(args, here / "err.txt")));
        // The limit also proves the --rearm-gap row: with the file's 60 s between two units the
        // station could not end within 20 s.
        EXPECT_EQ(station.wait(20000), 0) << FileText(here / "err.txt");
        EXPECT_NE(FileText(here / "err.txt").find(rx.link + " " + c.says), std::string::npos)
            << FileText(here / "err.txt");
        const Journal journal = ReadJournal(here / c.journal);
        EXPECT_EQ(journal.records.size(), c.units);
        for (const Record& r : journal.records) {
            EXPECT_EQ(r.at("port"), rx.link);
            EXPECT_EQ(r.at("result"), "passed");
        }
        if (!c.absent.empty()) {
            EXPECT_FALSE(std::filesystem::exists(here / c.absent));
        }
    }
}

// Each record names its unit (--unit-id), who flashed it (--operator, or the station file's
// operator) and the station (the station file's name), after the columns it always had.
TEST(Journal, EachRecordNamesItsUnitItsOperatorAndItsStation) {
    // Four runs append to one journal one after another: write, read, and a station twice, the
    // second time with its operator overridden.
    TempDir dir;
    WriteFile(dir / "image.upd", MakeImage(3000));
    Line receiver(dir, "w", {});
    // The unit id holds quotes and a comma, which CSV must quote and double. Written bare, the
    // comma would split the field and shift the columns after it.
    Process write({Cli, "write", "--port", receiver.link, "--unit-id", "SN \"0042\", box 7",
                   "--operator", "Иванова", "--journal", dir / "J.csv", dir / "image.upd"});
    EXPECT_EQ(write.wait(20000), 0) << write.output();
    Process sender({Sim, "sender", dir / "image.upd", "--link", dir / "r", "--timeout", "20"});
    ASSERT_FALSE(sender.readLine().empty());
    // Given no operator, so its record must leave that column empty and not take over the one from
    // the record before.
    Process read({Cli, "read", "--port", dir / "r", "--unit-id", "A-1", "--journal", dir / "J.csv",
                  dir / "got.upd"});
    EXPECT_EQ(read.wait(20000), 0) << read.output();
    Line bay(dir, "s", {});
    WriteFile(dir / "line.toml", "image = \"image.upd\"\nunits = 1\njournal = \"J.csv\"\n"
                                 "name = \"line 1\"\noperator = \"Petrov\"\n"
                                 "[[bay]]\nlabel = \"left\"\nport = \"" + bay.link + "\"\n");
    Process station(Station({dir / "line.toml"}, dir / "err.txt"));
    EXPECT_EQ(station.wait(20000), 0) << FileText(dir / "err.txt");
    // The same file with --operator on top: the option replaces Petrov, while the station's name
    // still comes from the file. This station is started before its new receiver, which then comes
    // up under the same link name.
    Process other(Station({"--operator", "Sidorov", dir / "line.toml"}, dir / "err2.txt"));
    Line again(dir, "s", {});
    EXPECT_EQ(other.wait(20000), 0) << FileText(dir / "err2.txt");

    const Journal journal = ReadJournal(dir / "J.csv");
    // Each run is waited for before the next one starts, so the records stand in a fixed order and
    // can be compared by index.
    ASSERT_EQ(journal.records.size(), 4u);
    const std::vector<std::vector<std::string>> expected = {
        {"SN \"0042\", box 7", "Иванова", ""}, {"A-1", "", ""}, {"", "Petrov", "line 1"},
        {"", "Sidorov", "line 1"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Record& r = journal.records[i];
        EXPECT_EQ(r.at("result"), "passed") << i;
        EXPECT_EQ((std::vector<std::string>{r.at("unit_id"), r.at("operator"), r.at("station")}),
                  expected[i])
            << "record " << i;
    }
}

}  // namespace
}  // namespace ctflash::test
