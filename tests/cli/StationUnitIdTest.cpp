// A station's unit ids, typed on the real ctflash-cli's stdin as a barcode scanner types them,
// against real ctflash-sim receivers on ptys: each id lands in its own unit's record, by a
// bay's label or alone to the bay that has waited longest; `required` holds a receiver until
// its id comes; a mis-scan binds nothing; an id that passed before is flashed again only when
// scanned again; an id is never bound to two bays. The journals are read by Python's csv.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/cli/CliFixture.h"
#include "tests/cli/StationFixture.h"
#include "tests/support/Process.h"
#include "text/Catalogue.h"

namespace ctflash::test {
namespace {

using namespace station;
using namespace std::chrono_literals;

// A line on stderr as the console says `m` in English.
std::string Said(const Message& m) { return "ctflash-cli: " + Catalogue::For("en")(m) + "\n"; }

// A station file over image.upd and J.csv in `dir`: `keys`, then the bays (label, port).
std::string WriteStationFile(const TempDir& dir, const std::string& keys,
                             const std::vector<std::pair<std::string, std::string>>& bays,
                             const std::string& name = "station.toml") {
    std::string text = "image = \"image.upd\"\njournal = \"J.csv\"\nrearm_gap = 0.3\n" + keys;
    for (const auto& [label, port] : bays)
        text += "[[bay]]\nlabel = \"" + label + "\"\nport = \"" + port + "\"\n";
    WriteFile(dir / name, text);
    return dir / name;
}

// A station of the file at `file`, its stdin a pipe the test types into.
std::unique_ptr<Process> StationTyped(const std::string& file, const std::string& errFile,
                                      std::vector<std::string> more = {}) {
    std::vector<std::string> args{"--lang", "en"};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back(file);
    return std::make_unique<Process>(Station(args, errFile), Process::PipedStdin{});
}

// The receiver's "C" comes once a second: this long, it has asked at least twice unanswered.
constexpr auto AskedTwice = 2500ms;

TEST(StationUnitIds, EachIdLandsInItsUnitsRecordByLabelOrToTheBayThatWaitedLongest) {
    TempDir dir;
    const Bytes image = MakeImage(20000);
    WriteFile(dir / "image.upd", image);
    // Room between units to type the next ids before the receiver asks.
    Line left(dir, "L", {"--units", "3", "--swap-gap", "3000"});
    Line right(dir, "R", {"--units", "3", "--swap-gap", "3000"});
    const std::string file = WriteStationFile(dir, "units = 3\nunit_ids = \"ask\"\n",
                                              {{"left", left.link}, {"right", right.link}});
    const std::string err = dir / "err.txt";
    auto station = StationTyped(file, err);
    // Typed before any receiver asks (the bays wait for a quiet line first): an id alone,
    // which goes to left, waiting longest (bays that begin together wait in their order);
    // then right's by its label.
    ASSERT_TRUE(station->writeStdin("L-1\nright\nR-1\n"));
    ASSERT_TRUE(FileSays(err, Said({TextId::UnitIdBound, {"left", Message("L-1")}})))
        << FileText(err);
    ASSERT_TRUE(FileSays(err, Said({TextId::ScanBaySelected, {"right"}})));
    ASSERT_TRUE(FileSays(err, Said({TextId::UnitIdBound, {"right", Message("R-1")}})))
        << FileText(err);
    // Unit 2's, typed as each unit 1 ends: left's by its label first, so the id alone can only
    // go to right. Unit 3 gets none: its receiver asks first.
    ASSERT_TRUE(FileSays(err, "ctflash-cli: left #1: PASS")) << FileText(err);
    ASSERT_TRUE(station->writeStdin("left\nL-2\n"));
    ASSERT_TRUE(FileSays(err, "ctflash-cli: right #1: PASS")) << FileText(err);
    ASSERT_TRUE(station->writeStdin("R-2\n"));
    EXPECT_EQ(station->wait(60000), 0) << FileText(err);
    EXPECT_EQ(left.sim.wait(20000), 0) << FileText(left.err);
    EXPECT_EQ(right.sim.wait(20000), 0) << FileText(right.err);

    const std::string said = FileText(err);
    EXPECT_NE(said.find(Said({TextId::UnitIdBound, {"left", Message("L-2")}})), std::string::npos)
        << said;
    EXPECT_NE(said.find(Said({TextId::UnitIdBound, {"right", Message("R-2")}})), std::string::npos)
        << said;
    for (const std::string bay : {"left", "right"}) {
        EXPECT_NE(said.find("ctflash-cli: " + bay + ": " +
                            Catalogue::For("en")(Message(TextId::UnitIdWithout, {"3"})) + "\n"),
                  std::string::npos)
            << said;
    }
    const Journal journal = ReadJournal(dir / "J.csv");
    ASSERT_EQ(journal.records.size(), 6u);
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"left", {"L-1", "L-2", ""}}, {"right", {"R-1", "R-2", ""}}};
    for (const auto& [bay, ids] : expected) {
        SCOPED_TRACE(bay);
        std::vector<std::string> got;
        for (const Record& r : RecordsOf(journal.records, bay)) {
            EXPECT_EQ(r.at("result"), "passed");
            got.push_back(r.at("unit_id"));
        }
        EXPECT_EQ(got, ids);
    }
    for (int k = 1; k <= 3; ++k) {
        EXPECT_TRUE(ReadFile(left.saved + "." + std::to_string(k)) == image) << k;
        EXPECT_TRUE(ReadFile(right.saved + "." + std::to_string(k)) == image) << k;
    }
}

// Reads --json stdout until a line holds every one of `parts`; the lines read go to `seen`.
bool JsonSays(Process& p, std::vector<std::string> parts, std::vector<std::string>& seen,
              int timeoutMs = 15000) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
        const std::string line = p.readLine(100);
        if (line.empty()) continue;
        seen.push_back(line);
        bool all = true;
        for (const std::string& part : parts) all &= line.find(part) != std::string::npos;
        if (all) return true;
    }
    return false;
}

TEST(StationUnitIds, RequiredHoldsTheReceiverUntilItsIdComes) {
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "board");
        TempDir dir;
        const Bytes image = MakeImage(20000);
        WriteFile(dir / "image.upd", image);
        Line bay(dir, "B", {"--units", "1"});
        const std::string file = WriteStationFile(dir, "units = 1\n", {{"one", bay.link}});
        const std::string err = dir / "err.txt";
        std::vector<std::string> more{"--unit-ids", "required"};
        if (json) more.push_back("--json");
        auto station = StationTyped(file, err, more);
        std::vector<std::string> out;
        if (json) {
            ASSERT_TRUE(JsonSays(*station,
                                 {R"("event":"bay")", R"("state":"waiting_for_unit_id")",
                                  R"("id":"BoardScanUnit")"},
                                 out))
                << FileText(err);
        }
        // Asked again and again, and nothing is sent.
        std::this_thread::sleep_for(AskedTwice);
        for (std::string l; !(l = station->readLine(100)).empty();) out.push_back(l);
        EXPECT_FALSE(std::filesystem::exists(bay.saved)) << "flashed before its id came";
        for (const std::string& l : out) {
            EXPECT_EQ(l.find(json ? R"("event":"receiver")" : "one #1"), std::string::npos) << l;
        }
        ASSERT_TRUE(station->writeStdin("HELD-7\n"));
        EXPECT_EQ(station->wait(30000), 0) << FileText(err);
        EXPECT_EQ(bay.sim.wait(20000), 0) << FileText(bay.err);
        EXPECT_TRUE(ReadFile(bay.saved) == image) << "the saved image differs";
        EXPECT_NE(FileText(err).find(Said({TextId::UnitIdBound, {"one", Message("HELD-7")}})),
                  std::string::npos)
            << FileText(err);
        const Journal journal = ReadJournal(dir / "J.csv");
        ASSERT_EQ(journal.records.size(), 1u);
        EXPECT_EQ(journal.records[0].at("result"), "passed");
        EXPECT_EQ(journal.records[0].at("unit_id"), "HELD-7");
        if (json) {
            EXPECT_EQ(Jq(station->output(),
                         R"(select(.event == "unit_end") | .bay + " " + .unit_id + " " + .result)",
                         dir / "out.json"),
                      std::vector<std::string>{"one HELD-7 passed"});
        }
    }
}

// A receiver that stops asking while it is held is gone: the bay waits for the next one.
TEST(StationUnitIds, AHeldReceiverThatStopsAskingPutsTheBayBackToWaiting) {
    TempDir dir;
    WriteFile(dir / "image.upd", MakeImage(2000));
    // Its first unit gives up 3 s after its first "C" unanswered; the next asks 3 s later.
    Line line(dir, "B", {"--units", "2", "--timeout", "3", "--swap-gap", "3000"});
    const std::string file =
        WriteStationFile(dir, "unit_ids = \"required\"\n", {{"one", line.link}});
    auto station = StationTyped(file, dir / "err.txt", {"--json"});
    std::vector<std::string> out;
    ASSERT_TRUE(JsonSays(*station, {R"("state":"waiting_for_unit_id")"}, out));
    ASSERT_TRUE(JsonSays(*station, {R"("event":"bay")", R"("state":"waiting_for_receiver")"}, out,
                         10000))
        << "the bay stays held: " << station->output();
    ASSERT_TRUE(JsonSays(*station, {R"("state":"waiting_for_unit_id")"}, out, 10000))
        << "the next receiver is not held: " << station->output();
    station->signal(SIGINT);
    EXPECT_EQ(station->wait(10000), 0) << FileText(dir / "err.txt");
    for (const std::string& l : out) EXPECT_EQ(l.find(R"("event":"receiver")"), std::string::npos);
}

TEST(StationUnitIds, AMisScanIsRefusedAndBindsNothing) {
    const std::string tooLong = "SN" + std::string(63, '1');
    const Message noMatch(TextId::UnitIdNoMatch, {Message("SN[0-9]{6}")});
    const std::vector<std::pair<std::string, Message>> scans = {
        {"4006381333931", {TextId::UnitIdRefused, {Message("4006381333931"), noMatch}}},
        {"SN12345", {TextId::UnitIdRefused, {Message("SN12345"), noMatch}}},
        {"SN1234567", {TextId::UnitIdRefused, {Message("SN1234567"), noMatch}}},
        // Printable text is shown as typed; anything else as "?", lest it upset the terminal.
        {tooLong,
         {TextId::UnitIdRefused,
          {Message(tooLong), Message(TextId::UnitIdTooLong, {Message(tooLong), "64"})}}},
        {"SN12\x1b" "34", {TextId::UnitIdRefused, {Message("?"), Message(TextId::UnitIdNotText)}}},
    };
    for (const std::string mode : {"ask", "required"}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        const Bytes image = MakeImage(8000);
        WriteFile(dir / "image.upd", image);
        Line bay(dir, "B", {"--units", "1"});
        const std::string file = WriteStationFile(
            dir, "units = 1\nunit_ids = \"" + mode + "\"\nunit_id_pattern = \"SN[0-9]{6}\"\n",
            {{"one", bay.link}});
        const std::string err = dir / "err.txt";
        auto station = StationTyped(file, err);
        std::string typed;
        for (const auto& [scan, refusal] : scans) typed += scan + "\n";
        ASSERT_TRUE(station->writeStdin(typed));
        for (const auto& [scan, refusal] : scans)
            EXPECT_TRUE(FileSays(err, Said(refusal))) << Said(refusal) << FileText(err);
        if (mode == "ask") {
            EXPECT_EQ(station->wait(30000), 0) << FileText(err);
            EXPECT_TRUE(FileSays(err, "ctflash-cli: one: " + Catalogue::For("en")(Message(
                                                                   TextId::UnitIdWithout, {"1"}))))
                << FileText(err);
        } else {
            std::this_thread::sleep_for(AskedTwice);
            EXPECT_FALSE(std::filesystem::exists(bay.saved)) << "a refused id let the unit go";
            ASSERT_TRUE(station->writeStdin("SN000123\n"));
            EXPECT_EQ(station->wait(30000), 0) << FileText(err);
        }
        EXPECT_EQ(bay.sim.wait(20000), 0) << FileText(bay.err);
        EXPECT_TRUE(ReadFile(bay.saved) == image);
        const Journal journal = ReadJournal(dir / "J.csv");
        ASSERT_EQ(journal.records.size(), 1u);
        EXPECT_EQ(journal.records[0].at("unit_id"), mode == "ask" ? "" : "SN000123");
        // Nothing but the good id was ever bound.
        std::vector<std::string> bound;
        for (const std::string& l : Lines(FileText(err)))
            if (l.find(" the next unit is ") != std::string::npos) bound.push_back(l + "\n");
        EXPECT_EQ(bound, mode == "ask" ? std::vector<std::string>{}
                                       : std::vector<std::string>{Said(
                                             {TextId::UnitIdBound, {"one", Message("SN000123")}})})
            << FileText(err);
    }
}

TEST(StationUnitIds, AnIdThatPassedBeforeIsFlashedAgainOnlyWhenScannedAgain) {
    TempDir dir;
    const Bytes image = MakeImage(8000);
    WriteFile(dir / "image.upd", image);
    const std::string keys = "units = 1\nunit_ids = \"required\"\n";
    {
        Line first(dir, "L", {"--units", "1"}, "first");
        auto station = StationTyped(WriteStationFile(dir, keys, {{"left", first.link}}, "a.toml"),
                                    dir / "err1.txt");
        ASSERT_TRUE(station->writeStdin("SN000001\n"));
        EXPECT_EQ(station->wait(30000), 0) << FileText(dir / "err1.txt");
    }
    const Journal before = ReadJournal(dir / "J.csv");
    ASSERT_EQ(before.records.size(), 1u);
    ASSERT_EQ(before.records[0].at("unit_id"), "SN000001");

    // The unit comes back, on another station's bay.
    Line again(dir, "R", {"--units", "1"}, "again");
    const std::string err = dir / "err2.txt";
    auto station = StationTyped(WriteStationFile(dir, keys, {{"right", again.link}}, "b.toml"), err);
    ASSERT_TRUE(station->writeStdin("right\nSN000001\n"));
    const Message passedBefore(TextId::UnitIdPassedBefore,
                               {Message("SN000001"), Message(before.records[0].at("start")),
                                Message("left")});
    EXPECT_TRUE(FileSays(err, Said(passedBefore))) << Said(passedBefore) << FileText(err);
    EXPECT_TRUE(FileSays(err, Said({TextId::ScanAgainToConfirm, {Message("SN000001")}})))
        << FileText(err);
    std::this_thread::sleep_for(AskedTwice);
    EXPECT_FALSE(std::filesystem::exists(again.saved)) << "flashed again unconfirmed";
    ASSERT_TRUE(station->writeStdin("SN000001\n"));
    EXPECT_TRUE(FileSays(err, Said({TextId::UnitIdConfirmed, {"right", Message("SN000001")}})))
        << FileText(err);
    EXPECT_EQ(station->wait(30000), 0) << FileText(err);
    EXPECT_EQ(again.sim.wait(20000), 0);
    EXPECT_TRUE(ReadFile(again.saved) == image);
    const Journal after = ReadJournal(dir / "J.csv");
    ASSERT_EQ(after.records.size(), 2u);
    EXPECT_EQ(after.records[1].at("bay"), "right");
    EXPECT_EQ(after.records[1].at("unit_id"), "SN000001");
    EXPECT_EQ(after.records[1].at("result"), "passed");
}

TEST(StationUnitIds, AnIdIsNeverBoundToTwoBaysAtOnce) {
    TempDir dir;
    const Bytes image = MakeImage(8000);
    WriteFile(dir / "image.upd", image);
    Line left(dir, "L", {"--units", "1"});
    Line right(dir, "R", {"--units", "1"});
    const std::string file = WriteStationFile(dir, "units = 1\nunit_ids = \"required\"\n",
                                              {{"left", left.link}, {"right", right.link}});
    const std::string err = dir / "err.txt";
    auto station = StationTyped(file, err);
    ASSERT_TRUE(station->writeStdin("left\nSN-1\nright\nSN-1\n"));
    const Message refused(
        TextId::UnitIdRefused,
        {Message("SN-1"), Message(TextId::UnitIdBoundElsewhere, {Message("SN-1"), Message("left")})});
    EXPECT_TRUE(FileSays(err, Said(refused))) << Said(refused) << FileText(err);
    ASSERT_TRUE(FileSays(err, "ctflash-cli: left #1: PASS")) << FileText(err);
    std::this_thread::sleep_for(AskedTwice);
    EXPECT_FALSE(std::filesystem::exists(right.saved)) << "right was flashed with left's id";
    ASSERT_TRUE(station->writeStdin("right\nSN-2\n"));
    EXPECT_EQ(station->wait(30000), 0) << FileText(err);
    const Journal journal = ReadJournal(dir / "J.csv");
    ASSERT_EQ(journal.records.size(), 2u);
    for (const auto& [bay, id] : {std::pair<std::string, std::string>{"left", "SN-1"},
                                  {"right", "SN-2"}}) {
        const std::vector<Record> mine = RecordsOf(journal.records, bay);
        ASSERT_EQ(mine.size(), 1u) << bay;
        EXPECT_EQ(mine[0].at("unit_id"), id) << bay;
    }
}

}  // namespace
}  // namespace ctflash::test
