// A journal that stops taking records while a station runs: the station stops once the
// units in flight have ended, says which units were not recorded, and ends with the
// journal's exit code; the journal keeps only whole records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/RunSink.h"
#include "tests/cli/CliFixture.h"
#include "tests/support/Process.h"

namespace ctflash::test {
namespace {

std::vector<std::string> CsvLines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

TEST(StationJournal, AJournalThatFailsLaterStopsTheStationAndNamesTheUnitsNotRecorded) {
    TempDir dir;
    WriteFile(dir / "image.upd", MakeImage(500));
    // Bay a: a line of receivers; bay b: one that never asks (an idle bay gets no record).
    Process a({Sim, "receiver", "--link", dir / "a", "--save", dir / "a.got", "--units", "3",
               "--swap-gap", "1200", "--lines", "1", "--timeout", "20"});
    Process b({Sim, "receiver", "--link", dir / "b", "--no-c", "--timeout", "20"});
    ASSERT_FALSE(a.readLine().empty());
    ASSERT_FALSE(b.readLine().empty());
    // Room for the header and one record only: the second record fails with EFBIG (the
    // signal that would kill the program is ignored, as a shell or service may have it).
    Process cli({"/bin/sh", "-c", "trap '' XFSZ; exec prlimit --fsize=600 -- \"$0\" \"$@\"", Cli,
                 "--lang", "en", "station", "--port", dir / "a", "--port", dir / "b",
                 "--rearm-gap", "0.3", "--journal", dir / "j.csv", dir / "image.upd"},
                /*mergeStderr=*/true);
    EXPECT_EQ(cli.wait(20000), run::ExitJournalFailed) << cli.output();
    const std::string out = cli.output();
    const std::string bayA = dir / "a";
    EXPECT_NE(out.find(bayA + " #1: PASS"), std::string::npos) << out;
    EXPECT_NE(out.find(bayA + " #2: PASS"), std::string::npos) << out;
    EXPECT_NE(out.find("not recorded in the journal: " + bayA + " #2\n"), std::string::npos)
        << out;
    EXPECT_EQ(out.find(bayA + " #3:"), std::string::npos) << "a third unit began: " << out;
    EXPECT_EQ(out.find("b #1: PASS"), std::string::npos) << out;
    const std::string journal = FileText(dir / "j.csv");
    const std::vector<std::string> lines = CsvLines(journal);
    ASSERT_EQ(lines.size(), 2u) << journal;  // the header and a #1
    EXPECT_EQ(journal.substr(journal.size() - 2), "\r\n") << "a cut record: " << journal;
    EXPECT_EQ(lines[0].rfind("start,end,host,bay,", 0), 0u);
    EXPECT_NE(lines[1].find("," + bayA + "," + bayA + ",write,"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(",passed,0,"), std::string::npos) << lines[1];
}

}  // namespace
}  // namespace ctflash::test
