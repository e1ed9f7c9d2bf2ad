// The journal's two formats read back by independent readers: every field as it was given
// (a comma, a quote, CR, LF and Cyrillic included), numbers as JSON numbers, both formats
// naming the same fields in the same order; the format chosen by the extension.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "run/JournalFormat.h"
#include "run/LocalTime.h"
#include "tests/run/JournalReading.h"
#include "tests/run/ZoneSetting.h"

namespace ctflash::run {
namespace {

// Each field that CSV must quote has one reason of its own: LF, a comma, a quote, CR, CR LF.
UnitRecord Awkward() {
    // 1797441594 is 2026-12-16T17:19:54Z, which the fixture's zone turns into the 20:19:54+03:00
    // expected below.
    const auto start = std::chrono::system_clock::from_time_t(1797441594);
    // The duration, 60987 ms, differs on purpose from end minus start, 61000 ms: a duration_ms
    // worked out from the two times would fail the comparison.
    return {.start = start,
            .end = start + std::chrono::seconds(61),
            .host = "stand 1\nleft",
            .bay = "2,3",
            .port = "COM\"5\"",
            .direction = Direction::Read,
            .image = "прошивка\rновая.upd",
            .imageSize = 4194316,
            .imageSha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
            .result = UnitResult::PortBusy,
            .bytesAcknowledged = 1048576,
            .bytesTotal = 4194316,
            .blocksResent = 17,
            .duration = std::chrono::milliseconds(60987),
            .receiverLastLine = "Flash: 99%\r\nthen",
            .version = "0.2.0",
            .unitId = "SN \"4711\",b",
            .operatorName = "Иванова",
            .station = "line 1"};
}

// What each field must read back as (JSON numbers as their digits).
std::vector<std::string> AwkwardFields() {
    // The order must follow JournalFields, since the values are compared as one list. Awkward sets
    // no exit code, yet the record must carry 4 beside port-busy.
    return {"2026-12-16T20:19:54+03:00",
            "2026-12-16T20:20:55+03:00",
            "stand 1\nleft",
            "2,3",
            "COM\"5\"",
            "read",
            "прошивка\rновая.upd",
            "4194316",
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
            "port-busy",
            "4",
            "1048576",
            "4194316",
            "17",
            "60987",
            "Flash: 99%\r\nthen",
            "0.2.0",
            "SN \"4711\",b",
            "Иванова",
            "line 1"};
}

class JournalFormatTest : public testing::Test {
  protected:
    // POSIX zone strings count westward, so XXX-3 lies three hours east of UTC; the +03:00 in
    // AwkwardFields depends on it.
    void SetUp() override { test::SetZone("XXX-3"); }
    // Runs even when an ASSERT ends the test early, so the +03:00 zone does not carry over into
    // later tests.
    void TearDown() override { test::SetZone(""); }
};

TEST_F(JournalFormatTest, EveryFieldReadsBackAsGivenInBothFormats) {
    for (JournalFormat format : {JournalFormat::Csv, JournalFormat::JsonLines}) {
        SCOPED_TRACE(format == JournalFormat::Csv ? "csv" : "jsonl");
        std::string bytes = FormatRecord(format, Awkward());
        // FormatRecord gives the record alone. Without the header in front, the reader would count
        // 0 header rows and the check for 1 would fail.
        if (format == JournalFormat::Csv) bytes = CsvHeader() + bytes;
        const auto journal = test::ReadJournalBytes(format, bytes);
        ASSERT_TRUE(journal) << bytes;
        EXPECT_EQ(journal->headers, format == JournalFormat::Csv ? 1 : 0);
        ASSERT_EQ(journal->records.size(), 1u);
        std::vector<std::string> names, values;
        for (const auto& [name, value] : journal->records[0]) {
            names.push_back(name);
            values.push_back(value);
        }
        // For CSV the reader labels values from JournalFields itself, so the column names are
        // really proved by the header count above: a header with a renamed column would be taken
        // for a second record.
        EXPECT_EQ(names, test::JournalFields());
        EXPECT_EQ(values, AwkwardFields());
    }
}

TEST_F(JournalFormatTest, JsonKeepsNumbersAsNumbersAndOneLineARecord) {
    const std::string line = FormatRecord(JournalFormat::JsonLines, Awkward());
    // The first line feed must be the last byte, so those inside host and receiver_last_line have
    // to be escaped.
    ASSERT_EQ(line.find('\n'), line.size() - 1) << "a JSON record is one line";
    const auto object = nlohmann::json::parse(line);
    // ReadJournalBytes turns numbers into text, so there "4" and 4 look alike; the JSON type has
    // to be checked on the parsed object.
    for (const char* number : {"image_size", "exit_code", "bytes_acknowledged", "bytes_total",
                               "blocks_resent", "duration_ms"})
        EXPECT_TRUE(object.at(number).is_number_integer()) << number;
}

TEST_F(JournalFormatTest, TextThatIsNotUtf8StillMakesAJsonRecord) {
    UnitRecord r = Awkward();
    // Neither C0 nor FF can occur in UTF-8, so each becomes its own U+FFFD (EF BF BD), two in all.
    // By default nlohmann-json throws when it dumps such text.
    r.image = "image-\xC0\xFF.upd";
    const auto object = nlohmann::json::parse(FormatRecord(JournalFormat::JsonLines, r));
    EXPECT_EQ(object.at("image"), "image-\xEF\xBF\xBD\xEF\xBF\xBD.upd");
}

TEST(JournalFormatOf, ByTheExtensionInAnyLetterCaseAndNothingElse) {
    // Only the part after the last dot counts: units.csv.bak ends in bak, and a bare csv has no
    // extension at all.
    const std::vector<std::pair<std::string, std::optional<JournalFormat>>> cases{
        {"units.csv", JournalFormat::Csv},
        {"C:\\station\\UNITS.CSV", JournalFormat::Csv},
        {"/var/log/units.jsonl", JournalFormat::JsonLines},
        {"units.JsonL", JournalFormat::JsonLines},
        {"units.json", std::nullopt},
        {"units.csv.bak", std::nullopt},
        {"units.txt", std::nullopt},
        {"csv", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [path, format] : cases) EXPECT_EQ(JournalFormatOf(path), format) << path;
}

}  // namespace
}  // namespace ctflash::run
