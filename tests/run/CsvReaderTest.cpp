// The RFC 4180 reader the journal's readers share: quoted fields with commas, doubled quotes
// and line ends, records in CR LF, and whatever breaks a rule marked on its record (never a
// stop: the next record reads as usual); the same records whatever pieces the bytes come in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/Csv.h"
#include "run/JournalFormat.h"
#include "run/UnitFields.h"
#include "tests/run/JournalReading.h"

namespace ctflash::run {
namespace {

// A record as words: its line, its fields joined by '|', and its marks.
std::string Shown(const CsvReader::Record& r) {
    std::string s = std::to_string(r.line) + ":";
    for (std::size_t i = 0; i < r.size; ++i) s += (i ? "|" : "") + std::string(r[i]);
    if (!r.wellFormed) s += " BAD";
    if (!r.crlf) s += " NOCRLF";
    if (r.cut) s += " CUT";
    return s;
}

std::vector<std::string> ReadInPieces(const std::string& bytes, std::size_t piece) {
    std::vector<std::string> out;
    CsvReader reader;
    CsvReader::Record r;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const std::string part = bytes.substr(at, piece);
        reader.Feed(part.data(), part.size());
        while (reader.Next(r)) out.push_back(Shown(r));
    }
    reader.Finish();
    reader.Feed(nullptr, 0);
    while (reader.Next(r)) out.push_back(Shown(r));
    return out;
}

TEST(CsvReader, ReadsEachRecordAndMarksWhatBreaksARuleInPiecesOfAnySize) {
    const struct {
        std::string bytes;
        std::vector<std::string> records;
    } cases[] = {
        {"a,b\r\n1,2\r\n", {"1:a|b", "2:1|2"}},
        {"\"x, y\",\"say \"\"hi\"\"\",\"\"\r\n", {"1:x, y|say \"hi\"|"}},
        {"\"two\r\nlines\",z\r\nnext\r\n", {"1:two\r\nlines|z", "3:next"}},
        {",\r\n\r\n", {"1:|", "2:"}},
        {"a\nb\r\n", {"1:a NOCRLF", "2:b"}},
        {"a\rb\r\n", {"1:ab NOCRLF"}},
        {"he said \"hi\",x\r\nnext\r\n", {"1:he said \"hi\"|x BAD", "2:next"}},
        {"\"closed\"late,x\r\nnext\r\n", {"1:closedlate|x BAD", "2:next"}},
        {"a,b\r\nhalf,\"writ", {"1:a|b", "2:half|writ CUT"}},
        {"a,b\r\nhalf\r", {"1:a|b", "2:half CUT"}},
        {"", {}},
    };
    for (const auto& c : cases)
        for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{64}})
            EXPECT_EQ(ReadInPieces(c.bytes, piece), c.records)
                << testing::PrintToString(c.bytes) << " in pieces of " << piece;
}

// The writer's records read back field for field: what CSV must quote, Cyrillic, and a header
// of further columns.
TEST(CsvReader, ReadsBackWhatTheJournalWrites) {
    const UnitRecord record = test::NumberedRecord(1, 7, 300);
    nlohmann::ordered_json object = UnitFieldsJson(record);
    object["unit_id"] = "SN-7";
    object["shift"] = "SN-\"7\", left";  // a column of a later version
    const std::string bytes = CsvHeaderOf(object) + FormatObject(JournalFormat::Csv, object) +
                              FormatRecord(JournalFormat::Csv, record);
    CsvReader reader;
    reader.Feed(bytes.data(), bytes.size());
    reader.Finish();
    CsvReader::Record r;
    ASSERT_TRUE(reader.Next(r));
    ASSERT_EQ(r.size, object.size());
    std::size_t i = 0;
    for (const auto& [key, value] : object.items()) EXPECT_EQ(r[i++], key);
    ASSERT_TRUE(reader.Next(r));
    ASSERT_EQ(r.size, object.size());
    EXPECT_TRUE(r.wellFormed && r.crlf && !r.cut);
    EXPECT_EQ(r[r.size - 1], "SN-\"7\", left");
    i = 0;
    for (const auto& [key, value] : object.items()) {
        EXPECT_EQ(r[i], value.is_string() ? value.get<std::string>() : value.dump()) << key;
        ++i;
    }
    ASSERT_TRUE(reader.Next(r));
    EXPECT_EQ(r.size, object.size() - 1);
    EXPECT_FALSE(reader.Next(r));
}

}  // namespace
}  // namespace ctflash::run
