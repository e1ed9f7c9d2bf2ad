// `ctflash-cli journal`: the day's figures from journals the program's own writer wrote (CSV
// and JSON Lines, an older one without unit_id and operator beside newer ones with them), with
// a foreign line, a cut last record and broken rows appended by hand: the right totals, rate
// and tables in either language, the same figures as JSON, --since compared as moments, every
// skipped line named with its file and line, and exit 1 for a file not read.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "run/Journal.h"
#include "run/JournalFormat.h"
#include "run/UnitFields.h"
#include "tests/cli/CliFixture.h"
#include "tests/support/Process.h"

namespace ctflash::test {
namespace {

using run::JournalFormat;
using run::UnitResult;

// 2026-12-18T08:00:00+03:00, the first unit's start.
const std::chrono::system_clock::time_point Eight = std::chrono::system_clock::from_time_t(1797570000);

// A unit of bay `bay` that started `minute` minutes after 08:00 and took 90 s.
run::UnitRecord Unit(const std::string& bay, UnitResult result, int minute) {
    run::UnitRecord r;
    r.start = Eight + std::chrono::minutes(minute);
    r.end = r.start + std::chrono::seconds(90);
    r.host = "line1";
    r.bay = bay;
    r.port = "/dev/ttyUSB" + std::string(bay == "left" ? "0" : "1");
    r.image = "receiver-2.1.upd";
    r.imageSize = 4194316;
    r.imageSha256 = std::string(64, 'c');
    r.result = result;
    r.bytesTotal = 4194304;
    r.bytesAcknowledged = result == UnitResult::Passed ? r.bytesTotal : 1024;
    r.duration = std::chrono::milliseconds(90000);
    r.receiverLastLine = "Завершено";
    return r;
}

// The record as its fields, with the ones a newer ctflash keeps of the people and the unit:
// set where this build has them, added after the others where it has not.
nlohmann::ordered_json WithPeople(const run::UnitRecord& r, const std::string& unitId,
                                  const std::string& person) {
    nlohmann::ordered_json object = run::UnitFieldsJson(r);
    object["unit_id"] = unitId;
    object["operator"] = person;
    object["station"] = "line1";
    return object;
}

// Records written by the program's own journal, as a station writes them.
void WriteJournal(const std::string& path, const std::vector<run::UnitRecord>& records) {
    const std::unique_ptr<run::Journal> journal = run::Journal::Open(path);
    for (const run::UnitRecord& r : records) journal->Append(r);
}

void AppendText(const std::string& path, const std::string& text) {
    WriteFile(path, FileText(path) + text);
}

// The journals of one morning, their records written in UTC+3:
//   a.csv    (the writer, no people): left passed 0, left passed 10, left refused 20,
//            right flash-timeout 30; then a foreign line (line 6)
//   c.csv    (a header with the people's columns): left flash-timeout 90 SN-1 ivanov, left
//            passed 100 SN-1 ivanov, right passed 110 SN-2 "sidorov, "С."";
//            then a row of 3 fields (line 5) and one whose start is no time (line 6)
//   b.jsonl  (the writer): right passed 40, right port-gone 50; by hand with people: left
//            passed 60 SN-1 ivanov, right passed 70 SN-2 petrov; a JSON array (line 5); a
//            record cut short (line 6)
// c.csv comes before b.jsonl on the command line: SN-1's latest record is not its last read.
class JournalCli : public testing::Test {
  protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        savedTz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
        ::setenv("TZ", "XXX-3", 1);
        WriteJournal(a, {Unit("left", UnitResult::Passed, 0), Unit("left", UnitResult::Passed, 10),
                         Unit("left", UnitResult::Refused, 20),
                         Unit("right", UnitResult::FlashTimeout, 30)});
        AppendText(a, "Смена 2: журнал сверен\r\n");

        const auto sidorov = WithPeople(Unit("right", UnitResult::Passed, 110), "SN-2",
                                        "sidorov, \"С.\"");
        nlohmann::ordered_json noTime = WithPeople(Unit("left", UnitResult::Passed, 115), "SN-9",
                                                   "ivanov");
        noTime["start"] = "yesterday";
        WriteFile(c, run::CsvHeaderOf(sidorov) +
                         run::FormatObject(JournalFormat::Csv,
                                           WithPeople(Unit("left", UnitResult::FlashTimeout, 90),
                                                      "SN-1", "ivanov")) +
                         run::FormatObject(JournalFormat::Csv,
                                           WithPeople(Unit("left", UnitResult::Passed, 100),
                                                      "SN-1", "ivanov")) +
                         run::FormatObject(JournalFormat::Csv, sidorov) + "a,b,c\r\n" +
                         run::FormatObject(JournalFormat::Csv, noTime));
        cFields = sidorov.size();

        WriteJournal(b, {Unit("right", UnitResult::Passed, 40),
                         Unit("right", UnitResult::PortGone, 50)});
        const std::string cut = run::FormatObject(
            JournalFormat::JsonLines, WithPeople(Unit("left", UnitResult::Passed, 80), "SN-3", "ivanov"));
        AppendText(b, run::FormatObject(JournalFormat::JsonLines,
                                        WithPeople(Unit("left", UnitResult::Passed, 60), "SN-1",
                                                   "ivanov")) +
                          run::FormatObject(JournalFormat::JsonLines,
                                            WithPeople(Unit("right", UnitResult::Passed, 70),
                                                       "SN-2", "petrov")) +
                          "[\"not\", \"a record\"]\n" + cut.substr(0, cut.size() / 2));
    }
    void TearDown() override {
        if (savedTz_)
            ::setenv("TZ", savedTz_->c_str(), 1);
        else
            ::unsetenv("TZ");
    }

    struct Run {
        int status = -1;
        std::string out;
        std::string err;
    };

    // ctflash-cli journal ARGS in the zone UTC-5, in the language of `lang` (LANG; empty:
    // none, which is Russian).
    Run Journal(const std::vector<std::string>& args, const std::string& lang = "en_US.UTF-8") {
        std::vector<std::string> argv{"/usr/bin/env", "TZ=YYY+5"};
        if (!lang.empty()) argv.push_back("LANG=" + lang);
        argv.insert(argv.end(), {Cli, "journal"});
        argv.insert(argv.end(), args.begin(), args.end());
        Process cli(ErrTo(argv, dir / "err.txt"));
        Run run;
        run.status = cli.wait(20000);
        run.out = cli.output();
        run.err = FileText(dir / "err.txt");
        return run;
    }

    // The lines said on stderr of the skipped lines, in English.
    std::string SkippedInEnglish() const {
        const std::string journalFields = std::to_string(run::UnitFields().size());
        return "ctflash-cli: " + a + ":6: 1 fields where the header has " + journalFields +
               "; skipped\n"
               "ctflash-cli: " + c + ":5: 3 fields where the header has " +
               std::to_string(cFields) + "; skipped\n"
               "ctflash-cli: " + c + ":6: its start 'yesterday' is not a date and time; skipped\n"
               "ctflash-cli: " + b + ":5: not a JSON object; skipped\n"
               "ctflash-cli: " + b + ":6: the last record is cut short (it has no line end); "
               "skipped\n";
    }

    TempDir dir;
    const std::string a = dir / "a.csv";
    const std::string b = dir / "b.jsonl";
    const std::string c = dir / "c.csv";
    std::size_t cFields = 0;

  private:
    std::optional<std::string> savedTz_;
};

TEST_F(JournalCli, TotalsRateAndTablesFromBothKindsOfJournalTheBadLinesNamedAndSkipped) {
    const Run run = Journal({a, c, b});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, SkippedInEnglish());
    // 11 units from 08:00:00 to 09:51:30: 5.92 an hour.
    EXPECT_EQ(run.out,
              "units: 11, passed 7, failed 4, yield 63.6 %\n"
              "5.9 units an hour, from 2026-12-18T08:00:00+03:00 to 2026-12-18T09:51:30+03:00\n"
              "\n"
              "bay    units  passed  failed   yield\n"
              "left       6       4       2  66.7 %\n"
              "right      5       3       2  60.0 %\n"
              "\n"
              "result         units  meaning\n"
              "passed             7  completed\n"
              "refused            1  refused by the receiver\n"
              "flash-timeout      2  flash write not confirmed (time-out)\n"
              "port-gone          1  port went away\n"
              "\n"
              "operator       units  passed  failed    yield\n"
              "ivanov             3       2       1   66.7 %\n"
              "petrov             1       1       0  100.0 %\n"
              "sidorov, \"С.\"      1       1       0  100.0 %\n"
              "(not named)        6       3       3   50.0 %\n"
              "\n"
              "Flashed more than once:\n"
              "unit  times  last start                 last result\n"
              "SN-1      3  2026-12-18T09:40:00+03:00  passed\n"
              "SN-2      2  2026-12-18T09:50:00+03:00  passed\n");
}

TEST_F(JournalCli, RussianIsTheDefaultAndSaysTheSameFigures) {
    const Run run = Journal({a, c, b}, "");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_GE(lines.size(), 5u) << run.out;
    EXPECT_EQ(lines[0], "ресиверов: 11, годных 7, сбоев 4, выход 63.6 %");
    EXPECT_EQ(lines[1],
              "5.9 в час, с 2026-12-18T08:00:00+03:00 до 2026-12-18T09:51:30+03:00");
    EXPECT_EQ(lines[3], "место  ресиверов  годных  сбоев   выход");
    EXPECT_EQ(lines[4], "left           6       4      2  66.7 %");
    EXPECT_NE(run.out.find("\nflash-timeout          2  запись во флеш-память не подтверждена "
                           "(таймаут)\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\n(не указан)            6       3      3   50.0 %\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\nПрошиты больше одного раза:\n"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("ctflash-cli: " + a + ":6: полей 1, а в заголовке "),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("ctflash-cli: " + b +
                           ":6: последняя запись оборвана (у неё нет конца строки); строка "
                           "пропущена\n"),
              std::string::npos)
        << run.err;
}

TEST_F(JournalCli, JsonHoldsTheSameFiguresWithoutWords) {
    const Run run = Journal({"--json", a, c, b}, "");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "not one line: " << run.out;
    const auto f = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_TRUE(f.is_object()) << run.out;
    EXPECT_TRUE(f["since"].is_null());
    EXPECT_EQ(f["units"], 11);
    EXPECT_EQ(f["passed"], 7);
    EXPECT_EQ(f["failed"], 4);
    EXPECT_EQ(f["yield_percent"], 63.6);
    EXPECT_EQ(f["units_per_hour"], 5.9);
    EXPECT_EQ(f["first_start"], "2026-12-18T08:00:00+03:00");
    EXPECT_EQ(f["last_end"], "2026-12-18T09:51:30+03:00");
    EXPECT_EQ(f["bays"], nlohmann::json::parse(R"([
        {"bay":"left","units":6,"passed":4,"failed":2,"yield_percent":66.7},
        {"bay":"right","units":5,"passed":3,"failed":2,"yield_percent":60.0}])"));
    EXPECT_EQ(f["results"], nlohmann::json::parse(
                                R"({"passed":7,"refused":1,"flash-timeout":2,"port-gone":1})"));
    EXPECT_EQ(f["operators"], nlohmann::json::parse(R"([
        {"operator":"ivanov","units":3,"passed":2,"failed":1,"yield_percent":66.7},
        {"operator":"petrov","units":1,"passed":1,"failed":0,"yield_percent":100.0},
        {"operator":"sidorov, \"С.\"","units":1,"passed":1,"failed":0,"yield_percent":100.0},
        {"operator":"","units":6,"passed":3,"failed":3,"yield_percent":50.0}])"));
    EXPECT_EQ(f["repeated"], nlohmann::json::parse(R"([
        {"unit_id":"SN-1","times":3,"last_start":"2026-12-18T09:40:00+03:00","last_result":"passed"},
        {"unit_id":"SN-2","times":2,"last_start":"2026-12-18T09:50:00+03:00","last_result":"passed"}])"));
    EXPECT_EQ(f["lines_skipped"], 5);
    EXPECT_EQ(f["files_not_read"], 0);
}

// The journal's times carry +03:00, the console runs in UTC-5: 01:00 there is 09:00 in the
// journal, whatever the texts say.
TEST_F(JournalCli, SinceKeepsTheUnitsThatStartedAtOrAfterItComparedAsMoments) {
    const struct {
        std::string since;
        std::string totals;
        std::string sinceJson;
    } cases[] = {
        {"2026-12-18T01:00", "units: 5, passed 4, failed 1, yield 80.0 %\n",
         "2026-12-18T01:00:00-05:00"},
        {"2026-12-18T01:40:00", "units: 2, passed 2, failed 0, yield 100.0 %\n",
         "2026-12-18T01:40:00-05:00"},
        {"2026-12-18T09:40+03:00", "units: 2, passed 2, failed 0, yield 100.0 %\n",
         "2026-12-18T01:40:00-05:00"},
        {"2026-12-18", "units: 11, passed 7, failed 4, yield 63.6 %\n",
         "2026-12-18T00:00:00-05:00"},
        {"2026-12-19", "no units\n", "2026-12-19T00:00:00-05:00"},
    };
    for (const auto& s : cases) {
        SCOPED_TRACE(s.since);
        const Run text = Journal({"--since", s.since, a, c, b});
        EXPECT_EQ(text.status, 0) << text.err;
        EXPECT_EQ(text.out.substr(0, text.out.find('\n') + 1), s.totals) << text.out;
        // Skipped lines are said whatever their time.
        EXPECT_EQ(text.err, SkippedInEnglish());
        const Run json = Journal({a, "--since=" + s.since, "--json", c, b});
        const auto f = nlohmann::json::parse(json.out, nullptr, false);
        ASSERT_TRUE(f.is_object()) << json.out;
        EXPECT_EQ(f["since"], s.sinceJson);
    }
    const Run morning = Journal({"--since", "2026-12-18T01:00", "--json", a, c, b});
    const auto f = nlohmann::json::parse(morning.out, nullptr, false);
    ASSERT_TRUE(f.is_object()) << morning.out;
    EXPECT_EQ(f["first_start"], "2026-12-18T09:00:00+03:00");
    EXPECT_EQ(f["results"], nlohmann::json::parse(R"({"passed":4,"flash-timeout":1})"));
    EXPECT_EQ(f["repeated"][0]["times"], 3);
    EXPECT_EQ(f["repeated"][1]["times"], 2);
}

// A file that is not read leaves the figures of the others, said and counted; exit 1.
TEST_F(JournalCli, AFileNotReadIsSaidAndEndsWith1AfterTheOthersFigures) {
    const std::string folder = dir / "folder.csv";
    std::filesystem::create_directory(folder);
    WriteFile(dir / "contacts.csv", "name,phone\r\nivanov,123\r\n");
    WriteFile(dir / "notes.txt", "start,end,result\r\n");
    const Run run = Journal({dir / "missing.jsonl", a, folder, dir / "contacts.csv",
                             dir / "notes.txt"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1),
              "units: 4, passed 2, failed 2, yield 50.0 %\n");
    EXPECT_EQ(run.err,
              "ctflash-cli: cannot read the journal '" + dir / "missing.jsonl" +
                  "': no such file or folder\n"
                  "ctflash-cli: " + a + ":6: 1 fields where the header has " +
                  std::to_string(run::UnitFields().size()) + "; skipped\n"
                  "ctflash-cli: cannot read the journal '" + folder + "': it is a folder\n"
                  "ctflash-cli: '" + dir / "contacts.csv" +
                  "' is not a journal: its first line has no column 'start'\n"
                  "ctflash-cli: the journal '" + dir / "notes.txt" +
                  "' must be a .csv or a .jsonl file\n");
    const Run json = Journal({"--json", dir / "missing.jsonl", b});
    EXPECT_EQ(json.status, 1);
    const auto f = nlohmann::json::parse(json.out, nullptr, false);
    ASSERT_TRUE(f.is_object()) << json.out;
    EXPECT_EQ(f["units"], 4);
    EXPECT_EQ(f["files_not_read"], 1);
    EXPECT_EQ(f["lines_skipped"], 2);
}

// A CSV journal begun by an older ctflash keeps its header of the old columns; the records a
// newer one appends carry its columns after those, and are read by them.
TEST_F(JournalCli, RowsWithTheNewerColumnsReadUnderAnOlderHeader) {
    const std::string old = dir / "old.csv";
    nlohmann::ordered_json older = run::UnitFieldsJson(Unit("left", UnitResult::Passed, 0));
    for (const char* added : {"unit_id", "operator", "station"}) older.erase(added);
    WriteFile(old, run::CsvHeaderOf(older) + run::FormatObject(JournalFormat::Csv, older));
    run::UnitRecord newer = Unit("left", UnitResult::Passed, 10);
    newer.unitId = "SN-7";
    newer.operatorName = "ivanov";
    AppendText(old, run::FormatRecord(JournalFormat::Csv, newer));
    newer.start += std::chrono::minutes(10);
    AppendText(old, run::FormatRecord(JournalFormat::Csv, newer));
    const Run run = Journal({"--json", old});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto f = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_TRUE(f.is_object()) << run.out;
    EXPECT_EQ(f["units"], 3);
    EXPECT_EQ(f["lines_skipped"], 0);
    ASSERT_EQ(f["repeated"].size(), 1u) << run.out;
    EXPECT_EQ(f["repeated"][0]["unit_id"], "SN-7");
    EXPECT_EQ(f["repeated"][0]["times"], 2);
}

}  // namespace
}  // namespace ctflash::test
