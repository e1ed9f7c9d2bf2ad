// The journal on this system's files: the CSV header once however often the journal is
// opened, a record cut short by a killed writer taken off before the next one goes in (and
// never anything of a file that is not a journal of ours), a journal emptied while in use
// starting again with its header, and the errors of a journal that cannot be opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "run/Journal.h"
#include "tests/run/JournalReading.h"
#include "tests/support/TempDir.h"
#include "tests/support/Files.h"

namespace ctflash::run {
namespace {

const JournalFormat Formats[] = {JournalFormat::Csv, JournalFormat::JsonLines};

std::string Name(JournalFormat format) {
    return format == JournalFormat::Csv ? "units.csv" : "units.jsonl";
}

void AppendBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

// The sequence numbers of the records read back, in order (nothing when it does not read).
std::optional<std::vector<std::string>> Sequences(JournalFormat format, const std::string& path,
                                                  int* headers = nullptr) {
    const auto journal = test::ReadJournalBytes(format, test::FileText(path));
    if (!journal) return std::nullopt;
    if (headers) *headers = journal->headers;
    std::vector<std::string> sequences;
    for (std::size_t i = 0; i < journal->records.size(); ++i)
        sequences.push_back(journal->Field(i, "blocks_resent"));
    return sequences;
}

using Seq = std::vector<std::string>;

TEST(Journal, OneHeaderHoweverOftenItIsOpenedAndEveryRecordAfterIt) {
    for (JournalFormat format : Formats) {
        SCOPED_TRACE(Name(format));
        test::TempDir dir;
        const std::string path = dir / Name(format);
        auto first = Journal::Open(path);
        EXPECT_EQ(test::FileText(path), format == JournalFormat::Csv ? CsvHeader() : "");
        auto second = Journal::Open(path);
        first->Append(test::NumberedRecord(1, 0, 100));
        second->Append(test::NumberedRecord(2, 1, 100));
        first.reset();
        Journal::Open(path)->Append(test::NumberedRecord(1, 2, 100));
        int headers = -1;
        EXPECT_EQ(Sequences(format, path, &headers), (Seq{"0", "1", "2"}));
        EXPECT_EQ(headers, format == JournalFormat::Csv ? 1 : 0);
    }
}

// Where a killed writer's record may end: the system copies a large write a page at a time.
struct Cut {
    const char* what;
    std::size_t keep;  // bytes of the record that made it into the file
};

TEST(Journal, ACutRecordIsTakenOffBeforeTheNextOneByOpenOrByAnAppendAlreadyOpen) {
    for (JournalFormat format : Formats) {
        const std::string whole = FormatRecord(format, test::NumberedRecord(9, 99, 5000));
        std::vector<Cut> cuts{
            {"after its first byte", 1},
            {"in the middle", whole.size() / 2},
            {"one byte short of its end", whole.size() - 1},
        };
        // CSV: a line feed inside a quoted field ends no record.
        if (format == JournalFormat::Csv)
            cuts.push_back({"just after a line feed inside a quoted field", whole.find('\n') + 1});
        for (const Cut& cut : cuts) {
            for (bool reopen : {true, false}) {
                SCOPED_TRACE(Name(format) + ", cut " + cut.what +
                             (reopen ? ", opened again" : ", open already"));
                test::TempDir dir;
                const std::string path = dir / Name(format);
                auto journal = Journal::Open(path);
                journal->Append(test::NumberedRecord(1, 0, 300));
                AppendBytes(path, whole.substr(0, cut.keep));
                if (reopen) journal = Journal::Open(path);
                journal->Append(test::NumberedRecord(1, 1, 300));
                int headers = -1;
                EXPECT_EQ(Sequences(format, path, &headers), (Seq{"0", "1"}));
                EXPECT_EQ(headers, format == JournalFormat::Csv ? 1 : 0);
            }
        }
    }
}

TEST(Journal, AFileThatIsNotOursLosesNothingAndTheRecordGetsALineOfItsOwn) {
    const std::vector<std::pair<JournalFormat, std::string>> foreign{
        {JournalFormat::Csv, "name,notes\r\nreceiver 7,\"taken to the lab"},
        {JournalFormat::JsonLines, "{\"note\": \"no line end\"}"},
    };
    for (const auto& [format, text] : foreign) {
        SCOPED_TRACE(Name(format));
        test::TempDir dir;
        const std::string path = dir / Name(format);
        test::WriteFile(path, text);
        Journal::Open(path)->Append(test::NumberedRecord(1, 0, 100));
        const std::string after = test::FileText(path);
        const std::string record = FormatRecord(format, test::NumberedRecord(1, 0, 100));
        ASSERT_GE(after.size(), text.size() + record.size());
        EXPECT_EQ(after.substr(0, text.size()), text);
        EXPECT_EQ(after.substr(after.size() - record.size()), record);
        EXPECT_TRUE(after[after.size() - record.size() - 1] == '\n');
    }
}

TEST(Journal, AJournalEmptiedWhileInUseStartsAgainWithItsHeader) {
    test::TempDir dir;
    const std::string path = dir / "units.csv";
    auto journal = Journal::Open(path);
    journal->Append(test::NumberedRecord(1, 0, 100));
    std::filesystem::resize_file(path, 0);
    journal->Append(test::NumberedRecord(1, 1, 100));
    int headers = -1;
    EXPECT_EQ(Sequences(JournalFormat::Csv, path, &headers), (Seq{"1"}));
    EXPECT_EQ(headers, 1);
}

TEST(Journal, AJournalThatCannotBeOpenedSaysWhichAndWhy) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "folder.csv");
    const std::vector<std::pair<std::string, std::string>> cases{
        {dir / "units.txt",
         "the journal '" + (dir / "units.txt") + "' must be a .csv or a .jsonl file"},
        {dir / "units.json",
         "the journal '" + (dir / "units.json") + "' must be a .csv or a .jsonl file"},
        {dir / "folder.csv",
         "cannot open the journal '" + (dir / "folder.csv") + "' for writing: it is a folder"},
        {dir / "missing/units.jsonl", "cannot open the journal '" + (dir / "missing/units.jsonl") +
                                          "' for writing: no such file or folder"},
    };
    for (const auto& [path, words] : cases) {
        try {
            Journal::Open(path);
            ADD_FAILURE() << path << " opened";
        } catch (const JournalError& e) {
            EXPECT_EQ(std::string(e.what()), words);
        }
        EXPECT_FALSE(std::filesystem::is_regular_file(path)) << path << " was made";
    }
}

}  // namespace
}  // namespace ctflash::run
