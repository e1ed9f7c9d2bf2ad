// A station's index of the units that passed before (PassedUnitsOf), read from journals the
// program's own writer wrote, in either format: only records that passed with the station's
// image and name a unit, the latest of each unit whatever the order of its lines, the lines
// that are no record passed over, and a journal it cannot read told.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "run/Journal.h"
#include "run/LocalTime.h"
#include "run/UnitIds.h"
#include "tests/support/Files.h"

namespace ctflash::test {
namespace {

using run::UnitResult;

const std::string Ours(64, 'a');
const std::string Other(64, 'b');
// 2026-12-18T08:00:00+03:00.
const std::chrono::system_clock::time_point Eight = std::chrono::system_clock::from_time_t(1797570000);

run::UnitRecord Unit(const std::string& id, const std::string& bay, UnitResult result,
                     const std::string& sha256, int minute) {
    run::UnitRecord r;
    r.start = Eight + std::chrono::minutes(minute);
    r.end = r.start + std::chrono::seconds(90);
    r.host = "line1";
    r.bay = bay;
    r.port = "/dev/ttyUSB0";
    r.image = "receiver-2.1.upd";
    r.imageSize = 4096;
    r.imageSha256 = sha256;
    r.result = result;
    r.bytesTotal = 4096;
    r.bytesAcknowledged = result == UnitResult::Passed ? 4096 : 1024;
    r.unitId = id;
    return r;
}

class PassedIndex : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("ctflash-passed-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + GetParam());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

TEST_P(PassedIndex, HoldsTheLatestPassWithTheImageOfEachUnitAndPassesOverLinesThatAreNoRecord) {
    const std::string path = Path(std::string("day.") + GetParam());
    {
        const auto journal = run::Journal::Open(path);
        for (const run::UnitRecord& r : {
                 Unit("SN-1", "bay1", UnitResult::Passed, Ours, 0),
                 Unit("SN-1", "bay2", UnitResult::Passed, Ours, 30),     // later: this one
                 Unit("SN-2", "bay3", UnitResult::Passed, Ours, 60),
                 Unit("SN-2", "bay4", UnitResult::Passed, Ours, 10),     // written after, earlier
                 Unit("SN-3", "bay1", UnitResult::Refused, Ours, 70),    // not passed
                 Unit("SN-4", "bay1", UnitResult::Passed, Other, 80),    // another image
                 Unit("", "bay2", UnitResult::Passed, Ours, 90),         // no id
                 Unit("SN-5", "bay2", UnitResult::FlashTimeout, Ours, 95),
             })
            journal->Append(r);
    }
    // Foreign text, then a record cut short at the end; the records before still count.
    WriteFile(path, FileText(path) + "not a record\n" +
                        FileText(path).substr(FileText(path).size() / 2, 40));

    Message problem;
    const run::PassedIndex index = run::PassedUnitsOf(path, Ours, problem);
    EXPECT_TRUE(problem.empty());
    std::map<std::string, std::pair<std::string, std::string>> got;
    for (const auto& [id, before] : index) got[id] = {before.when, before.bay};
    EXPECT_EQ(got, (std::map<std::string, std::pair<std::string, std::string>>{
                       {"SN-1", {run::Iso8601Local(Eight + std::chrono::minutes(30)), "bay2"}},
                       {"SN-2", {run::Iso8601Local(Eight + std::chrono::minutes(60)), "bay3"}},
                   }));
}

TEST_P(PassedIndex, AJournalThatCannotBeReadIsToldAndGivesNone) {
    for (const std::string& path :
         {Path(std::string("missing.") + GetParam()), Path("day.txt"), dir_.string()}) {
        if (path.size() > 4 && path.substr(path.size() - 4) == ".txt") WriteFile(path, "start\n");
        Message problem;
        EXPECT_TRUE(run::PassedUnitsOf(path, Ours, problem).empty()) << path;
        EXPECT_FALSE(problem.empty()) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PassedIndex, ::testing::Values("csv", "jsonl"));

}  // namespace
}  // namespace ctflash::test
